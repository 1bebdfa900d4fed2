#include "app/Shutdown.h"

#include "app/ConfigStore.h"
#include "manager/GraphManager.h"
#include "model/DB.h"

#include <QDebug>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace App {

int Shutdown::finish(int exitCode)
{
    if (ConfigStore::getInstance()->getValue(QStringLiteral("App.QuickExit")).trimmed().toInt()
        != 1) {
        // A graph still being freed on a worker thread goes before the rest is torn down.
        Manager::GraphManager::getInstance()->waitForReleases();
        return exitCode;
    }
    // Settings and recent files were saved when they changed; what remains is buffered
    // output and the server's side of the connection.
    if (Model::DB *db = Manager::GraphManager::getInstance()->getDB())
        db->closeConnection();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace App

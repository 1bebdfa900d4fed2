#include "app/Cleaner.h"
#include "app/Language.h"
#include "app/MemoryPolicy.h"
#include "app/Runtime.h"
#include "app/Shutdown.h"
#include "manager/GraphManager.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Before anything is allocated in quantity or any drawable exists.
    App::MemoryPolicy::apply();
    QApplication app(argc, argv);
    Cleaner cleaner(&app);
    // Before any window exists, so that every text is made in the chosen language.
    App::Language::install(&app);

    // Runs the whole interactive session; returns once the event loop has ended.
    App::Runtime *core = App::Runtime::getInstance(&app);

    // Creates the graph manager (and its database connection) if the session never did.
    Manager::GraphManager::getInstance();
    // 0 but for a picture asked for on the command line that could not be made.
    return App::Shutdown::finish(core ? core->exitCode : 0);
}

#include "app/Cleaner.h"
#include "app/Runtime.h"

#if __has_include("manager/GraphManager.cpp")
#include "manager/GraphManager.h"
#endif

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Cleaner cleaner(&app);

    // Runs the whole interactive session; returns once the event loop has ended.
    App::Runtime::getInstance(&app);

#if __has_include("manager/GraphManager.cpp")
    // Creates the graph manager (and its database connection) if the session never did.
    Manager::GraphManager::getInstance();
#endif
    return 0;
}

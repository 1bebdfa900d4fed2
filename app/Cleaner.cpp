#include "app/Cleaner.h"

#include <QCoreApplication>

#include <iostream>

Cleaner::Cleaner(QCoreApplication *app)
{
    connect(app, &QCoreApplication::aboutToQuit, this, &Cleaner::clean);
}

void Cleaner::clean()
{
    // Flushed at once: whoever reads our output (a terminal, a pipe) sees it even if the
    // process is killed while shutting down.
    std::cout << "About to quit\n" << std::flush;
}

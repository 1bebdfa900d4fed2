#pragma once

#include "app/Runtime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace TestCore {

// Builds the whole application core exactly as main() builds it and waits for its window.
// Its event loop is left at once (exit, unlike quit, closes no window); the tests then drive
// the window from their own loops. Null when the core could not be built.
inline App::Runtime *startApplicationCore()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    App::Runtime *created = App::Runtime::getInstance(qobject_cast<QApplication *>(qApp));
    if (created && created->coreWindow && !QTest::qWaitForWindowExposed(created->coreWindow))
        ADD_FAILURE() << "the main window was not shown";
    return created;
}

// The core, built on the first call and kept for the rest of the test program.
inline App::Runtime *applicationCore()
{
    static App::Runtime *runtime = startApplicationCore();
    return runtime;
}

} // namespace TestCore

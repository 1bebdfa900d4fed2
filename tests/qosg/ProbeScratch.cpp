/*
 * Loads a small graph into the application's main window and prints the camera's centre and
 * distance, the scene's bounding sphere and the node positions right after loading, about six
 * seconds later and once the camera has gone home. It asserts nothing: the printed numbers and the
 * picture saved at the end are there to be read by a person.
 */
#include "app/Runtime.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "manager/GraphManager.h"
#include "qosg/CoreWindow.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
TEST(Probe, Look)
{
    // Queued before the runtime is fetched, so an event loop started in there would end at its
    // first pass instead of holding up the test.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    App::Runtime *rt = App::Runtime::getInstance(qobject_cast<QApplication *>(qApp));
    QOSG::CoreWindow *w = rt->coreWindow;
    QTest::qWaitForWindowExposed(w);
    w->loadGraphFile(TestUtil::dataFile("qosg/cube.graphml"));
    auto print = [&](const char *when) {
        auto *cm = w->getViewerWidget()->getCameraManipulator();
        osg::BoundingSphere b = rt->scene->getRoot()->getBound();
        std::cout << when << " center " << cm->getCenter().x() << "," << cm->getCenter().y() << "," << cm->getCenter().z()
                  << " dist " << cm->getDistance() << " bound " << b.center().x() << "," << b.center().y() << "," << b.center().z() << " r " << b.radius() << std::endl;
        for (auto &n : Manager::GraphManager::getInstance()->getActiveGraph()->getNodes()->values()) {
            osg::Vec3f p = n->getCurrentPosition();
            std::cout << "  node " << p.x() << "," << p.y() << "," << p.z() << std::endl;
        }
    };
    print("after load");
    // qWait keeps handling events, so timers and redraws go on between the two printouts.
    QTest::qWait(6000);
    print("after 6s");
    w->getViewerWidget()->getCameraManipulator()->home(0.0);
    QTest::qWait(500);
    print("after home");
    w->getViewerWidget()->grabFramebuffer().save("/tmp/h-qosg-e2e/probe.png");
}

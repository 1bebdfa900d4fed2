/*
 * Turns a resting mouse into a lookup of the graph element under it. The event filter restarts a
 * single-shot timer on each move without buttons; when it runs out, probe() asks the viewer's pick
 * handler, keeps what it found, shows the tool tip and emits hovered(). A press, a wheel turn or
 * leaving the widget stops the timer and goes through forget(), which clears that state.
 */
#include "qosg/HoverTip.h"

#include "data/Edge.h"
#include "data/Node.h"
#include "qosg/ViewerQT.h"
#include "viewer/PickHandler.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace QOSG {

HoverTip::HoverTip(ViewerQT *viewerWidget, QObject *parent)
    : QObject(parent)
    , viewer(viewerWidget)
{
    timer.setSingleShot(true);
    timer.setInterval(delayMs);
    connect(&timer, &QTimer::timeout, this, [this] { probe(lastPos); });
    if (viewer) {
        // Moves without a button pressed reach the widget only with tracking on.
        viewer->setMouseTracking(true);
        viewer->installEventFilter(this);
    }
}

HoverTip::~HoverTip() = default;

bool HoverTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewer) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto *move = static_cast<QMouseEvent *>(event);
            if (move->buttons() == Qt::NoButton) {
                lastPos = move->position().toPoint();
                // Starting a running timer restarts it, so the probe comes only after delayMs
                // without a move.
                timer.start();
            } else {
                timer.stop();
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::Leave:
        case QEvent::Wheel:
            timer.stop();
            forget();
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the viewer still receives the event.
    return QObject::eventFilter(watched, event);
}

void HoverTip::forget()
{
    // With nothing held there is nothing to take back, so repeated wheel events do not emit again.
    if (!node.valid() && !edge.valid())
        return;
    node = nullptr;
    edge = nullptr;
    text.clear();
    QToolTip::hideText();
    emit hovered(nullptr, nullptr);
}

void HoverTip::probe(const QPoint &pos)
{
    if (!viewer || !viewer->getPickHandler() || viewer->width() <= 0 || viewer->height() <= 0)
        return;
    // Normalised window coordinates of the camera: -1 .. 1, y upwards.
    const float x = 2.0f * (float(pos.x()) + 0.5f) / float(viewer->width()) - 1.0f;
    // The half pixel aims at the pixel's centre: in a view 100 high, row 0 gives 0.99 and row 99
    // gives -0.99.
    const float y = 1.0f - 2.0f * (float(pos.y()) + 0.5f) / float(viewer->height());
    osg::ref_ptr<Data::Node> foundNode;
    osg::ref_ptr<Data::Edge> foundEdge;
    viewer->getPickHandler()->elementAt(x, y, viewer, foundNode, foundEdge);
    if (!foundNode.valid() && !foundEdge.valid()) {
        forget();
        return;
    }
    node = foundNode;
    edge = foundEdge;
    if (node.valid()) {
        text = node->getLabelText();
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    } else {
        text = edge->getLabelText();
    }
    QToolTip::showText(viewer->mapToGlobal(pos), text, viewer);
    emit hovered(node.get(), edge.get());
}

} // namespace QOSG

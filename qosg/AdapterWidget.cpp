/*
 * Translates Qt input and resize events into events on the queue of an embedded OSG graphics
 * window. Each handler converts positions to device pixels and keys or buttons to OSG codes,
 * stamps the event with the queue's own clock and returns; nothing is acted on until the queue is
 * read. The one exception is the release of "~", which also toggles a dock of the parent window.
 * Resizing updates both the queue and the graphics window, so the two agree on the size.
 */
#include "qosg/AdapterWidget.h"

#include "qosg/CoreWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <osgGA/EventQueue>

#include <cmath>

namespace QOSG {

// The size taken here is provisional, as the widget has not been laid out yet; resizeGL sets the
// real one. Strong focus is needed because a plain widget takes no keyboard focus and would get no
// key events.
AdapterWidget::AdapterWidget(QWidget *parent, Qt::WindowFlags f)
    : QOpenGLWidget(parent, f)
{
    graphicsWindow = new osgViewer::GraphicsWindowEmbedded(0, 0, qRound(toDevice(width())),
                                                           qRound(toDevice(height())));
    setFocusPolicy(Qt::StrongFocus);
}

AdapterWidget::~AdapterWidget() = default;

// Keys in the table carry no usable text, and their Qt codes differ from OSG's, so they are
// matched first. Qt reports one code for either Shift, Control or Alt key, and the left-hand OSG
// key stands for both.
int AdapterWidget::translateKey(int qtKey, const QString &text)
{
    switch (qtKey) {
    case Qt::Key_Left:
        return osgGA::GUIEventAdapter::KEY_Left;
    case Qt::Key_Up:
        return osgGA::GUIEventAdapter::KEY_Up;
    case Qt::Key_Right:
        return osgGA::GUIEventAdapter::KEY_Right;
    case Qt::Key_Down:
        return osgGA::GUIEventAdapter::KEY_Down;
    case Qt::Key_PageUp:
        return osgGA::GUIEventAdapter::KEY_Page_Up;
    case Qt::Key_PageDown:
        return osgGA::GUIEventAdapter::KEY_Page_Down;
    case Qt::Key_Shift:
        return osgGA::GUIEventAdapter::KEY_Shift_L;
    case Qt::Key_Control:
        return osgGA::GUIEventAdapter::KEY_Control_L;
    case Qt::Key_Alt:
        return osgGA::GUIEventAdapter::KEY_Alt_L;
    default:
        break;
    }
    if (text.isEmpty())
        return 0;
    const QByteArray latin1 = text.left(1).toLatin1();
    // The signed cast makes characters above 127 negative: "a" gives 97, but "é" (0xE9) gives -23.
    // Code comparing against these values has to expect that.
    return static_cast<int>(static_cast<signed char>(latin1.at(0)));
}

int AdapterWidget::translateButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

// Reads the ratio on every call, so a move to a screen with another scale takes effect at once. At
// a ratio of 1.5, 200 becomes 300.
float AdapterWidget::toDevice(qreal logical) const
{
    return static_cast<float>(logical * devicePixelRatioF());
}

// The y coordinate goes on as Qt gives it, growing downwards, without a flip here.
void AdapterWidget::mousePressEvent(QMouseEvent *event)
{
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    queue->mouseButtonPress(toDevice(event->position().x()), toDevice(event->position().y()),
                            translateButton(event->button()), queue->getTime());
}

void AdapterWidget::mouseReleaseEvent(QMouseEvent *event)
{
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    queue->mouseButtonRelease(toDevice(event->position().x()), toDevice(event->position().y()),
                              translateButton(event->button()), queue->getTime());
}

// Qt sends this in place of the second press, so the sequence is press, release, double press,
// release; the last release comes through mouseReleaseEvent.
void AdapterWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    queue->mouseDoubleButtonPress(toDevice(event->position().x()), toDevice(event->position().y()),
                                  translateButton(event->button()), queue->getTime());
}

// Qt delivers moves without a pressed button only when mouse tracking is enabled on the widget.
void AdapterWidget::mouseMoveEvent(QMouseEvent *event)
{
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    queue->mouseMotion(toDevice(event->position().x()), toDevice(event->position().y()),
                       queue->getTime());
}

void AdapterWidget::wheelEvent(QWheelEvent *event)
{
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    // Vertical movement wins and horizontal is the fallback. Only the sign is used, so angles of
    // 120 and 15 both give a single SCROLL_UP step.
    const int delta =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    queue->mouseScroll(delta > 0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                 : osgGA::GUIEventAdapter::SCROLL_DOWN,
                       queue->getTime());
}

void AdapterWidget::keyPressEvent(QKeyEvent *event)
{
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    queue->keyPress(translateKey(event->key(), event->text()), queue->getTime());
}

void AdapterWidget::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat sends release/press pairs while "~" is held; only a real release toggles.
    if (event->key() == Qt::Key_AsciiTilde && !event->isAutoRepeat()) {
        // Works only while a CoreWindow is the direct parent; with another parent the cast gives
        // null. The key is passed on to OSG in either case.
        if (auto *window = qobject_cast<CoreWindow *>(parent()))
            window->toggleQueryDock();
    }
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    queue->keyRelease(translateKey(event->key(), event->text()), queue->getTime());
}

void AdapterWidget::resizeGL(int width, int height)
{
    // Qt reports the size in logical pixels; the framebuffer, the viewport, the pick
    // coordinates and the rubber band all work in device pixels.
    const int w = static_cast<int>(std::lround(toDevice(width)));
    const int h = static_cast<int>(std::lround(toDevice(height)));
    osgGA::EventQueue *queue = graphicsWindow->getEventQueue();
    // The queued event informs the event handlers, while resized() updates the graphics window and
    // the viewports of its cameras. Both need the same rounded size: 801 logical pixels at a ratio
    // of 1.25 give 1001.
    queue->windowResize(0, 0, w, h, queue->getTime());
    graphicsWindow->resized(0, 0, w, h);
}

} // namespace QOSG

#pragma once

#include <QOpenGLWidget>

#include <osg/ref_ptr>
#include <osgViewer/GraphicsWindow>

namespace QOSG {

// An OpenGL widget that owns an embedded OSG graphics window and feeds it the widget's mouse,
// keyboard, wheel and resize events as OSG GUI events. Coordinates and sizes are handed on in
// device pixels, the unit the widget's framebuffer (and so the OSG viewport) is measured in.
class AdapterWidget : public QOpenGLWidget
{
public:
    explicit AdapterWidget(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~AdapterWidget() override;

    osgViewer::GraphicsWindowEmbedded *getGraphicsWindow() { return graphicsWindow.get(); }
    const osgViewer::GraphicsWindowEmbedded *getGraphicsWindow() const
    {
        return graphicsWindow.get();
    }

    // The OSG key code of a Qt key: the fixed table for arrows, pages and modifiers, otherwise
    // the first character of the text as a signed 8-bit value, 0 for an empty text.
    static int translateKey(int qtKey, const QString &text);

    // The OSG button number of a Qt mouse button: 1 left, 2 middle, 3 right, 0 otherwise.
    static int translateButton(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeGL(int width, int height) override;

    // A length in widget (logical) pixels converted to device pixels.
    float toDevice(qreal logical) const;

    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> graphicsWindow;
};

} // namespace QOSG

/*
 * Adds a text mark to OSG's statistics overlay that tells what keeps the view drawing. The
 * activity is only stored when set; a later frame event turns it into text, colour and position.
 * The mark hangs under the base handler's camera, so it can join only once the base class has set
 * that camera up, and it is then updated while a page is shown.
 */
#include "viewer/StatsOverlay.h"

#include <QCoreApplication>

#include <osg/Camera>
#include <osg/Geode>
#include <osgText/Text>

namespace Vwr {

namespace {

QString translated(const char *text)
{
    // Without a translation for this context, Qt hands the source text back.
    return QCoreApplication::translate("Vwr::StatsOverlay", text);
}

// Overlay units (the statistics camera's 2D projection) between the mark and the corner.
constexpr float MarkMargin = 10.0f;
constexpr float MarkCharacterSize = 20.0f;

} // namespace

StatsOverlay::StatsOverlay()
    : markGeode(new osg::Geode)
    , mark(new osgText::Text)
{
    // The text changes between frames, so OSG must not treat it as static while drawing.
    mark->setDataVariance(osg::Object::DYNAMIC);
    mark->setCharacterSize(MarkCharacterSize);
    mark->setAlignment(osgText::Text::RIGHT_TOP);
    markGeode->addDrawable(mark.get());
    markGeode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
}

QString StatsOverlay::textOf(Activity value)
{
    switch (value) {
    case Activity::Idle:
        return translated("idle");
    case Activity::Continuous:
        return translated("drawing: every tick");
    case Activity::Request:
        return translated("drawing: requested");
    case Activity::Input:
        return translated("drawing: input");
    case Activity::Camera:
        return translated("drawing: camera moving");
    case Activity::Layout:
        return translated("drawing: layout");
    case Activity::Gliding:
        return translated("drawing: nodes gliding");
    case Activity::Animation:
        return translated("drawing: edge animation");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

bool StatsOverlay::handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    // The base class goes first: it sets the camera and the page number that the tests below read.
    const bool handled = osgViewer::StatsHandler::handle(ea, aa);
    // The overlay's camera gets its scene on the first "s"; the mark joins it then, on
    // every page.
    if (_initialized && !attached && _camera.valid()) {
        _camera->addChild(markGeode.get());
        attached = true;
    }
    if (attached && isShown() && ea.getEventType() == osgGA::GUIEventAdapter::FRAME)
        updateMark();
    return handled;
}

void StatsOverlay::updateMark()
{
    const QString text = textOf(activity);
    // Setting a text lays its glyphs out again, so an unchanged one is left alone.
    if (text != markText) {
        markText = text;
        mark->setText(text.toStdString(), osgText::String::ENCODING_UTF8);
        mark->setColor(activity == Activity::Idle ? osg::Vec4(0.4f, 1.0f, 0.4f, 1.0f)
                                                  : osg::Vec4(1.0f, 0.85f, 0.3f, 1.0f));
    }
    // The overlay's extent follows the window's shape.
    const osg::Vec3 corner(_statsWidth - MarkMargin, _statsHeight - MarkMargin, 0.0f);
    if (mark->getPosition() != corner)
        mark->setPosition(corner);
}

} // namespace Vwr

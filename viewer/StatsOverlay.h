#pragma once

#include <QString>

#include <osg/ref_ptr>
#include <osgViewer/ViewerEventHandlers>

namespace osg {
class Geode;
} // namespace osg

namespace osgText {
class Text;
} // namespace osgText

namespace Vwr {

// The frame statistics overlay ("s" steps through its pages), with a mark in its top right
// corner that tells whether the view is idle or what keeps it drawing. A view that draws on
// demand is idle when nothing but the overlay itself would draw a frame.
// GUI thread only, like the viewer it belongs to.
class StatsOverlay : public osgViewer::StatsHandler
{
public:
    // Why the view draws. Idle: nothing changes (the overlay may still be refreshed now
    // and then).
    enum class Activity { Idle, Continuous, Request, Input, Camera, Layout, Gliding, Animation };

    StatsOverlay();

    // Whether a page of the overlay is shown.
    bool isShown() const { return _statsType != NO_STATS; }

    // What the mark says from the next frame on.
    void setActivity(Activity value) { activity = value; }
    Activity getActivity() const { return activity; }

    // The mark's text for an activity ("idle", "drawing: layout", ...), translated.
    static QString textOf(Activity value);
    // The text the mark drew in the last frame that showed the overlay; empty before.
    QString getMarkText() const { return markText; }

    bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;

private:
    // Puts the mark's text, colour and place in the overlay as they stand now.
    void updateMark();

    Activity activity = Activity::Idle;
    QString markText;
    osg::ref_ptr<osg::Geode> markGeode;
    osg::ref_ptr<osgText::Text> mark;
    bool attached = false;
};

} // namespace Vwr

#pragma once

#include "app/ConfigStore.h"

#include <QString>

#include <osg/Vec3f>
#include <osg/Vec4f>

#include <ostream>

namespace DataTest {

// The settings the data model reads, at values the expectations below are written for.
inline void setDefaultSettings()
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Textures.DefaultNodeScale", "2.5");
    conf->setValue("Viewer.Textures.Node", "");
    conf->setValue("Viewer.Textures.MetaNode", "");
    conf->setValue("Viewer.Textures.EdgeScale", "1");
    conf->setValue("Viewer.Display.NodeDistanceScale", "1");
    // Every node its own drawable.
    conf->setValue("Viewer.Display.BatchedMinNodes", "");
    conf->setValue("Viewer.Labels.Font", "");
    // Labels at the size of their node.
    conf->setValue("Viewer.Labels.ScreenSize", "");
    conf->setValue("Viewer.Display.SelectionColor.R", "");
    conf->setValue("Viewer.Display.SelectionColor.G", "");
    conf->setValue("Viewer.Display.SelectionColor.B", "");
    conf->setValue("Viewer.Display.SelectionColor.A", "");
}

// The selection colour setting: all four components, or none (empty texts) for the default
// of drawing selected elements black.
inline void setSelectionColor(const char *r, const char *g, const char *b, const char *a)
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Display.SelectionColor.R", r);
    conf->setValue("Viewer.Display.SelectionColor.G", g);
    conf->setValue("Viewer.Display.SelectionColor.B", b);
    conf->setValue("Viewer.Display.SelectionColor.A", a);
}
inline void clearSelectionColor()
{
    setSelectionColor("", "", "", "");
}

} // namespace DataTest

namespace osg {
inline void PrintTo(const Vec3f &v, std::ostream *os)
{
    *os << "(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
}
inline void PrintTo(const Vec4f &v, std::ostream *os)
{
    *os << "(" << v.x() << ", " << v.y() << ", " << v.z() << ", " << v.w() << ")";
}
} // namespace osg

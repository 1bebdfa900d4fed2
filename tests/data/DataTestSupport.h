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
    conf->setValue("Viewer.Labels.Font", "");
    // Labels at the size of their node.
    conf->setValue("Viewer.Labels.ScreenSize", "");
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

#pragma once

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <QString>

#include <osg/Vec3f>

#include <memory>

namespace SceneTestGraphs {

// Settings every scene test starts from; a test changes what it needs afterwards.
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

inline void setDefaults()
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Display.NodeDistanceScale", "1");
    conf->setValue("Viewer.Display.InterpolationSpeed", "1");
    conf->setValue("Viewer.Display.NodesAlwaysOnTop", "0");
    // Every node its own transform and drawable unless a test asks for batches.
    conf->setValue("Viewer.Display.BatchedMinNodes", "");
    // Everything drawn in every frame, moving or not.
    conf->setValue("Viewer.Display.MovingNodeBudget", "");
    conf->setValue("Viewer.Display.MovingEdgeBudget", "");
    conf->setValue("Viewer.Display.StillEdgeBudget", "");
    conf->setValue("Viewer.Textures.EdgeScale", "1");
    conf->setValue("Viewer.Textures.DefaultNodeScale", "1");
    conf->setValue("Viewer.Display.BackGround.R", "255");
    conf->setValue("Viewer.Display.BackGround.G", "255");
    conf->setValue("Viewer.Display.BackGround.B", "255");
    // Every node labelled when labels are on, at the size of its type.
    conf->setValue("Viewer.Labels.MaxShown", "");
    conf->setValue("Viewer.Labels.MaxShownEdges", "");
    conf->setValue("Viewer.Labels.ScreenSize", "");
    conf->setValue("Viewer.Labels.Attributes", "");
    clearSelectionColor();
}

// A local graph whose first new id is firstId (the type takes it), so tests can name ids.
inline std::unique_ptr<Data::Graph> makeGraph(qlonglong firstId = 1)
{
    return std::make_unique<Data::Graph>(1, "test", 0, firstId - 1, nullptr);
}

inline Data::Type *nodeType(Data::Graph *graph)
{
    const QList<Data::Type *> found = graph->getTypesByName("node");
    return found.isEmpty() ? graph->addType("node") : found.first();
}

// A graph with a meta layout selected, so meta types can be asked for.
inline void selectMetaLayout(Data::Graph *graph)
{
    graph->selectLayout(graph->addLayout("new Layout"));
}

} // namespace SceneTestGraphs

/*
 * Gives labels to a limited number of a graph's nodes and takes them away again as the camera
 * moves. An update ranks the nodes, collects the best in candidates and compares that choice with
 * what the previous update labelled, so labels change just at the differences. The labelled nodes
 * are held by reference in shown, while flat holds bare pointers that are good only for the
 * structure version they were read at.
 */
#include "viewer/NodeLabelBudget.h"

#include "data/Graph.h"
#include "data/Node.h"
#include "viewer/NearestInView.h"

#include <osg/Camera>
#include <osg/Matrixd>

#include <algorithm>
#include <limits>

namespace Vwr {

NodeLabelBudget::NodeLabelBudget(int budgetValue)
    : budget(std::max(1, budgetValue))
{}

void NodeLabelBudget::setGraph(const Data::Graph *value)
{
    graph = value;
    shown.clear();
    candidates.clear();
    flat.clear();
    // The emptied list is what forces the next update to rebuild, so a new graph whose version is
    // also 0 is not missed.
    flatVersion = 0;
}

void NodeLabelBudget::setVisible(bool value)
{
    visible = value;
    if (visible)
        return;
    for (const osg::ref_ptr<Data::Node> &node : shown)
        node->showLabel(false);
    shown.clear();
}

void NodeLabelBudget::update(const osg::Camera *camera)
{
    if (!visible || !graph || !camera)
        return;
    const qulonglong version = graph->getStructureVersion();
    if (flat.empty() || version != flatVersion) {
        flat.clear();
        flat.reserve(size_t(graph->getNodes()->size()));
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            flat.push_back(node.get());
        flatVersion = version;
    }

    const osg::Matrixd m = camera->getViewMatrix() * camera->getProjectionMatrix();
    const osg::Vec3d eye = osg::Matrixd::inverse(camera->getViewMatrix()).getTrans();
    const float selectedRank = NearestInView::selectedRank;
    const size_t limit = size_t(budget);
    candidates.clear();
    // Nodes lie scattered in memory: their fields are asked for a few nodes ahead.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < flat.size(); ++i) {
        if (i + ahead < flat.size())
            flat[i + ahead]->prefetchPositions();
        Data::Node *node = flat[i];
        float rank = selectedRank;
        // A selected node skips the view test and keeps its special rank, so it competes even when
        // out of view.
        if (!node->isSelected()
            && !NearestInView::rankOf(m, eye, node->getCurrentPosition(), &rank))
            continue;
        NearestInView::offer(candidates, limit, rank, node);
    }
    const size_t count = candidates.size();

    // Labels leave the nodes no longer chosen and come to the newly chosen ones; the
    // nodes labelled in both frames are left alone.
    chosen.clear();
    for (size_t i = 0; i < count; ++i)
        chosen.emplace_back(candidates[i].second);
    // Both lists are ordered by address so that two linear walks find the differences: with shown
    // {A, B} and chosen {B, C}, the first takes A's label and the second labels C.
    std::sort(chosen.begin(), chosen.end());
    std::sort(shown.begin(), shown.end());
    auto keep = chosen.begin();
    for (const osg::ref_ptr<Data::Node> &node : shown) {
        while (keep != chosen.end() && keep->get() < node.get())
            ++keep;
        if (keep == chosen.end() || keep->get() != node.get())
            node->showLabel(false);
    }
    auto was = shown.begin();
    for (const osg::ref_ptr<Data::Node> &node : chosen) {
        while (was != shown.end() && was->get() < node.get())
            ++was;
        if (was == shown.end() || was->get() != node.get())
            node->showLabel(true);
    }
    shown.swap(chosen);
    chosen.clear();
}

} // namespace Vwr

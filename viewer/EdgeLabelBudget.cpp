/*
 * Keeps a bounded set of edge labels in a geode, chosen by selection and distance to the eye. Each
 * update ranks one stretch of a flat edge list into a candidate heap that survives between
 * updates; when the stretch reaches the end of the list, the heap becomes the labelled set. Label
 * positions are refreshed at each update, whether or not a pass ended. A new graph, a changed
 * structure or switching visibility discards the running pass and makes the next one whole.
 */
#include "viewer/EdgeLabelBudget.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "viewer/NearestInView.h"

#include <osg/Camera>
#include <osg/Matrixd>

#include <algorithm>

namespace Vwr {

EdgeLabelBudget::EdgeLabelBudget(int budgetValue, int sliceValue)
    : budget(std::max(1, budgetValue))
    , sliceSize(size_t(std::max(1, sliceValue)))
{}

void EdgeLabelBudget::setGraph(const Data::Graph *value, osg::ref_ptr<osg::Geode> labels)
{
    graph = value;
    geode = labels;
    if (geode.valid())
        geode->removeDrawables(0, geode->getNumDrawables());
    shown.clear();
    candidates.clear();
    // The emptied list makes the next update rebuild it even if the new graph's version equals the
    // stored one.
    flat.clear();
    flatVersion = 0;
    scanFrom = 0;
    wholePass = true;
}

void EdgeLabelBudget::setVisible(bool value)
{
    visible = value;
    candidates.clear();
    scanFrom = 0;
    wholePass = true;
    if (visible)
        return;
    if (geode.valid())
        geode->removeDrawables(0, geode->getNumDrawables());
    shown.clear();
}

void EdgeLabelBudget::update(const osg::Camera *camera)
{
    if (!visible || !graph || !camera || !geode.valid())
        return;
    const qulonglong version = graph->getStructureVersion();
    if (flat.empty() || version != flatVersion) {
        flat.clear();
        flat.reserve(size_t(graph->getEdges()->size()));
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            flat.push_back(edge.get());
        flatVersion = version;
        // Edges that left the graph must not stay chosen, nor be candidates of the pass.
        shown.clear();
        geode->removeDrawables(0, geode->getNumDrawables());
        candidates.clear();
        scanFrom = 0;
        wholePass = true;
    }

    if (scanFrom == 0)
        candidates.clear();
    // With 100,000 edges and a slice of 32,768, a pass ends its slices at 32,768, 65,536, 98,304
    // and 100,000, so the choice is renewed every fourth update.
    const size_t to = wholePass ? flat.size() : std::min(flat.size(), scanFrom + sliceSize);
    rank(scanFrom, to, camera);
    scanFrom = to;
    if (scanFrom >= flat.size()) {
        commit();
        candidates.clear();
        scanFrom = 0;
        wholePass = false;
    }

    for (const osg::ref_ptr<Data::Edge> &edge : shown) {
        osgText::FadeText *label = edge->getLabelPointer();
        Data::Node *src = edge->getSrcNode().get();
        Data::Node *dst = edge->getDstNode().get();
        if (!label || !src || !dst)
            continue;
        const osg::Vec3f p = (src->getCurrentPosition() + dst->getCurrentPosition()) * 0.5f;
        // Setting a position recomputes the glyphs, so labels of resting edges are left alone.
        if (label->getPosition() != p)
            label->setPosition(p);
    }
}

void EdgeLabelBudget::rank(size_t from, size_t to, const osg::Camera *camera)
{
    const osg::Matrixd m = camera->getViewMatrix() * camera->getProjectionMatrix();
    const osg::Vec3d eye = osg::Matrixd::inverse(camera->getViewMatrix()).getTrans();
    const float selectedRank = NearestInView::selectedRank;
    const size_t limit = size_t(budget);
    // Edges lie scattered in memory: their fields are asked for a few edges ahead.
    constexpr size_t ahead = 8;
    for (size_t i = from; i < to; ++i) {
        if (i + ahead < to)
            flat[i + ahead]->prefetchFrameFields();
        Data::Edge *edge = flat[i];
        Data::Node *src = edge->getSrcNode().get();
        Data::Node *dst = edge->getDstNode().get();
        if (!src || !dst || edge->isViewHidden())
            continue;
        float rankValue = selectedRank;
        // A selected edge skips the view test and keeps selectedRank, so it competes for a label
        // even when its midpoint is out of view.
        if (!edge->isSelected()
            && !NearestInView::rankOf(
                m, eye, (src->getCurrentPosition() + dst->getCurrentPosition()) * 0.5f, &rankValue))
            continue;
        NearestInView::offer(candidates, limit, rankValue, edge);
    }
}

void EdgeLabelBudget::commit()
{
    chosen.clear();
    for (const auto &candidate : candidates)
        chosen.emplace_back(candidate.second);
    // Heap order depends on the ranks; sorting by address makes equal sets compare equal and
    // allows the single forward walk below.
    std::sort(chosen.begin(), chosen.end());
    if (chosen != shown) {
        // New labels only for the edges newly chosen; the geode holds exactly the chosen.
        auto was = shown.begin();
        // If A, C were shown and B, C are chosen (addresses ascending), B gets a new label while C
        // keeps its own.
        for (const osg::ref_ptr<Data::Edge> &edge : chosen) {
            while (was != shown.end() && was->get() < edge.get())
                ++was;
            if (was == shown.end() || was->get() != edge.get() || !edge->getLabelPointer())
                edge->createLabel(edge->getLabelText());
        }
        geode->removeDrawables(0, geode->getNumDrawables());
        for (const osg::ref_ptr<Data::Edge> &edge : chosen)
            geode->addDrawable(edge->getLabelPointer());
        shown.swap(chosen);
    }
    chosen.clear();
}

} // namespace Vwr

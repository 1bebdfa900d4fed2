#include "viewer/EdgeLabelBudget.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"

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
        if (label->getPosition() != p)
            label->setPosition(p);
    }
}

void EdgeLabelBudget::rank(size_t from, size_t to, const osg::Camera *camera)
{
    const osg::Matrixd m = camera->getViewMatrix() * camera->getProjectionMatrix();
    const osg::Vec3d eye = osg::Matrixd::inverse(camera->getViewMatrix()).getTrans();
    const float selectedRank = -1.0f;
    const auto byRank = [](const std::pair<float, Data::Edge *> &a,
                           const std::pair<float, Data::Edge *> &b) { return a.first < b.first; };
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
        if (!edge->isSelected()) {
            const osg::Vec3f p = (src->getCurrentPosition() + dst->getCurrentPosition()) * 0.5f;
            // Clip coordinates: in view when in front of the eye and inside the frustum's
            // sides (with a margin, for labels of edges at the border).
            const double w = p.x() * m(0, 3) + p.y() * m(1, 3) + p.z() * m(2, 3) + m(3, 3);
            if (w <= 0.0)
                continue;
            const double reach = 1.1 * w;
            const double x = p.x() * m(0, 0) + p.y() * m(1, 0) + p.z() * m(2, 0) + m(3, 0);
            const double y = p.x() * m(0, 1) + p.y() * m(1, 1) + p.z() * m(2, 1) + m(3, 1);
            if (x < -reach || x > reach || y < -reach || y > reach)
                continue;
            rankValue = float((osg::Vec3d(p) - eye).length2());
        }
        if (candidates.size() < limit) {
            candidates.emplace_back(rankValue, edge);
            std::push_heap(candidates.begin(), candidates.end(), byRank);
        } else if (rankValue < candidates.front().first) {
            std::pop_heap(candidates.begin(), candidates.end(), byRank);
            candidates.back() = {rankValue, edge};
            std::push_heap(candidates.begin(), candidates.end(), byRank);
        }
    }
}

void EdgeLabelBudget::commit()
{
    chosen.clear();
    for (const auto &candidate : candidates)
        chosen.emplace_back(candidate.second);
    std::sort(chosen.begin(), chosen.end());
    if (chosen != shown) {
        // New labels only for the edges newly chosen; the geode holds exactly the chosen.
        auto was = shown.begin();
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

/*
 * Holds the drawables for a graph's nodes in two branches: one geode with the square, outline and
 * marker batches, and a group with one transform per labelled node. Slots have to be written
 * before a cull, because traverse makes each batch lay out its vertices from them just before the
 * children are visited. Other visitors, such as an intersector, meet the squares of the last cull,
 * which narrowPicking cuts down for the length of a pick.
 */
#include "viewer/NodeBatchGroup.h"

#include "data/Node.h"
#include "data/NodeDrawables.h"

#include <osg/LineWidth>
#include <osgUtil/CullVisitor>

#include <unordered_set>

namespace Vwr {

namespace {

// The outline's and the marker's sizes relative to the square (Data::createSquare,
// Data::createSelectionMarker).
const float outlineGrowth = 1.0f;
// Multiplies the slot's half side: a node of half side 10 gets a marker reaching 13.5 from its
// centre, clear of the outline at 10.
const float markerGrowth = 1.35f;

} // namespace

NodeBatchGroup::NodeBatchGroup(osg::ref_ptr<ScreenRotation> screenRotation)
    : screen(screenRotation)
    , batchGeode(new osg::Geode)
    , labelGroup(new osg::Group)
    , outlines(new NodeBatch(NodeBatch::Shape::Outlines, outlineGrowth))
    , markers(new NodeBatch(NodeBatch::Shape::Outlines, markerGrowth))
{
    outlines->setStateSet(Data::createStateSet(nullptr).get());
    osg::ref_ptr<osg::StateSet> markerState = Data::createStateSet(nullptr);
    markerState->setAttributeAndModes(new osg::LineWidth(3.0f), osg::StateAttribute::ON);
    markers->setStateSet(markerState.get());
    addChild(batchGeode.get());
    addChild(labelGroup.get());
    batchGeode->addDrawable(outlines.get());
    batchGeode->addDrawable(markers.get());
}

void NodeBatchGroup::setSquares(std::vector<osg::ref_ptr<NodeBatch>> batches)
{
    squares = std::move(batches);
    // Empties the geode completely, so the outlines and markers have to be added again below,
    // after the new squares.
    batchGeode->removeDrawables(0, batchGeode->getNumDrawables());
    // Squares first, outlines and markers over them, as a separate node's drawables come.
    for (const osg::ref_ptr<NodeBatch> &batch : squares) {
        batchGeode->addDrawable(batch.get());
        if (batch->getFrontPart())
            batchGeode->addDrawable(batch->getFrontPart());
    }
    batchGeode->addDrawable(outlines.get());
    batchGeode->addDrawable(markers.get());
}

// Takes the complete list of labels to show: a node missing from it, or without a label drawable,
// loses its transform in the last loop. Transforms of nodes still listed are reused. If a node is
// listed twice, the later entry's scale and position hold.
void NodeBatchGroup::setLabelled(const std::vector<Labelled> &labelled)
{
    std::unordered_set<const Data::Node *> wanted;
    for (const Labelled &entry : labelled) {
        osgText::FadeText *text = entry.node->getLabelPointer();
        if (!text)
            continue;
        wanted.insert(entry.node);
        Label &label = labels[entry.node];
        if (!label.transform.valid()) {
            label.transform = new ScreenAutoTransform(screen);
            label.geode = new osg::Geode;
            label.transform->addChild(label.geode.get());
            labelGroup->addChild(label.transform.get());
        }
        // The node may have replaced its label drawable (a new text or font).
        if (label.geode->getNumDrawables() != 1 || label.geode->getDrawable(0) != text) {
            label.geode->removeDrawables(0, label.geode->getNumDrawables());
            label.geode->addDrawable(text);
        }
        if (label.transform->getScale() != osg::Vec3d(entry.scale, entry.scale, entry.scale))
            label.transform->setScale(double(entry.scale));
        label.transform->moveTo(osg::Vec3d(entry.position));
    }
    for (auto it = labels.begin(); it != labels.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        labelGroup->removeChild(it->second.transform.get());
        // erase returns the next entry, so only the branch that keeps a label advances the
        // iterator.
        it = labels.erase(it);
    }
}

void NodeBatchGroup::narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin,
                                   float xMax, float yMax)
{
    // Front parts are not in squares; each batch passes the call on to its own.
    for (const osg::ref_ptr<NodeBatch> &batch : squares)
        batch->narrowPicking(modelViewProjection, xMin, yMin, xMax, yMax);
    outlines->narrowPicking(modelViewProjection, xMin, yMin, xMax, yMax);
    markers->narrowPicking(modelViewProjection, xMin, yMin, xMax, yMax);
}

void NodeBatchGroup::widenPicking()
{
    for (const osg::ref_ptr<NodeBatch> &batch : squares)
        batch->widenPicking();
    outlines->widenPicking();
    markers->widenPicking();
}

void NodeBatchGroup::traverse(osg::NodeVisitor &nv)
{
    osgUtil::CullVisitor *cv = nv.asCullVisitor();
    if (cv && cv->getModelViewMatrix() && screen.valid()) {
        const osg::Matrixd modelView = *cv->getModelViewMatrix();
        const osg::Quat rotation = screen->forModelView(modelView);
        // Must come before the base class's traversal, which culls the drawables by the boxes and
        // draws the vertices that expand sets. It also ends any narrowed picking. With several
        // cameras, each cull lays the squares out anew for its own view.
        for (const osg::ref_ptr<NodeBatch> &batch : squares)
            batch->expand(modelView, rotation);
        outlines->expand(modelView, rotation);
        markers->expand(modelView, rotation);
    }
    osg::Group::traverse(nv);
}

} // namespace Vwr

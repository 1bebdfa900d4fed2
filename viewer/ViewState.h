#pragma once

#include "viewer/AttributeMapping.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <osg/ref_ptr>

#include <utility>

namespace Data {
class Edge;
class Graph;
class Node;
class Type;
} // namespace Data

namespace Vwr {

class GraphScene;

// The views of the shown graph that can be switched off again without a trace: hidden types,
// the neighbourhood highlight, colour and size by an attribute or by degree. None of them
// changes a type, a stored colour or a setting; they set what each node and edge shows
// (Data::Node / Data::Edge view colour, dimming and hiding, the node's transform scale),
// which the node and edge groups draw. Every view is off again when the scene shows another
// graph. GUI thread only.
class ViewState : public QObject
{
    Q_OBJECT

public:
    // What the nodes' sizes follow.
    enum class SizeSource { Uniform, Degree, Attribute };

    // scene is not owned and must outlive the view state; the state follows its reloads.
    explicit ViewState(Vwr::GraphScene *scene, QObject *parent = nullptr);
    ~ViewState() override;

    Data::Graph *getGraph() const { return graph; }

    // Hidden types' nodes and edges, and every edge of a hidden node, are neither drawn nor
    // picked; the layout still moves them.
    // A type may have nodes and edges: each kind is hidden on its own (forNodes).
    void setTypeHidden(const Data::Type *type, bool forNodes, bool hidden);
    bool isTypeHidden(const Data::Type *type, bool forNodes) const
    {
        return (forNodes ? hiddenNodeTypes : hiddenEdgeTypes).contains(type);
    }

    // While on, everything but the focus nodes, their neighbours and the edges between any
    // two of these is dimmed; with no focus node nothing is.
    void setNeighbourHighlight(bool on);
    bool isNeighbourHighlight() const { return highlight; }
    void setFocusNodes(const QList<osg::ref_ptr<Data::Node>> &nodes);

    // Colours the nodes (forNodes) or edges by the values of an attribute (declared name or
    // key id); false (and nothing changes) when no element of that kind has it. Type colours
    // come back with colorByType.
    bool colorBy(const QString &attribute, bool forNodes);
    void colorByType();
    // The attribute the nodes (edges) are coloured by; empty for the types' colours.
    QString getColorAttribute(bool forNodes) const
    {
        return forNodes ? nodeColorAttribute : edgeColorAttribute;
    }
    // Whether an attribute colours the nodes or the edges now.
    bool hasColorMapping() const
    {
        return !nodeColorAttribute.isEmpty() || !edgeColorAttribute.isEmpty();
    }
    // Keeps the picture of the current colouring as the user's own colours: every element
    // coloured by the attribute gets its mapped colour as a recolour gives one
    // (Data::Node::setColor, Data::Edge::setEdgeColor), and a type whose ordinary nodes and
    // edges all have one colour then gets that colour (Data::Type::setSettingsColor). The
    // colour views are off afterwards and look the same. No type is made or renamed. False
    // (nothing changes) while no attribute colours anything.
    bool applyColorMapping();
    // The mapping of the current colouring, for the legend (empty by type).
    const ColorMapping &getColorMapping(bool forNodes) const
    {
        return forNodes ? nodeColors : edgeColors;
    }

    // Node sizes between the smallest and the largest factor (sizeFactors) times their
    // type's size, by degree or by a numeric attribute (nodes without a number get the
    // smallest); Uniform gives every node its type's size again. False (nothing changes) for
    // an attribute no node has a number for.
    bool sizeBy(SizeSource source, const QString &attribute = QString());
    SizeSource getSizeSource() const { return sizeSource; }
    // The factors without settings.
    static constexpr float minFactor = 0.5f;
    static constexpr float maxFactor = 3.0f;
    // The smallest and largest factor of sizeBy: "Viewer.Display.SizeByMin" and
    // "Viewer.Display.SizeByMax" where set to a number of at least 0 (the largest never below
    // the smallest), else minFactor and maxFactor.
    static std::pair<float, float> sizeFactors();

    // The value of an attribute of a node or edge ("" when it has none), by declared name or
    // key id; the text the colour and size views read.
    static QString nodeValue(const Data::Graph *graph, const Data::Node *node,
                             const QString &attribute);
    static QString edgeValue(const Data::Graph *graph, const Data::Edge *edge,
                             const QString &attribute);

signals:
    // Any view changed, or the scene shows another graph.
    void changed();
    // The scene shows another graph (after changed); every view is off.
    void graphChanged();
    // applyColorMapping changed elements' and types' own colours (after changed).
    void colorsApplied();

private:
    void reset(Data::Graph *newGraph);
    // Hidden and dimmed state of every node and edge from the hidden types, highlight and focus.
    void applyVisibility();
    void applySizes(const QHash<const Data::Node *, float> &factors);

    Vwr::GraphScene *scene;
    int listenerId = 0;
    Data::Graph *graph = nullptr;
    QSet<const Data::Type *> hiddenNodeTypes;
    QSet<const Data::Type *> hiddenEdgeTypes;
    bool highlight = false;
    QList<osg::ref_ptr<Data::Node>> focus;
    QString nodeColorAttribute;
    QString edgeColorAttribute;
    ColorMapping nodeColors;
    ColorMapping edgeColors;
    SizeSource sizeSource = SizeSource::Uniform;
};

} // namespace Vwr

#pragma once

#include <osg/Group>
#include <osg/Referenced>
#include <osg/ref_ptr>

namespace Vwr {

// One node's group inside a node group: its transform and the groups of the nodes reached
// from it. Moving a node's transform no longer dirties these bounds one by one (on several
// threads at once it could not); instead every subtree tells a watch shared with its node
// group when something computed its bound, and the next frame dirties them all at once.
// Only picking and other intersections compute them; culling never does.
class NodeSubtree : public osg::Group
{
public:
    // Set by any subtree whose bound got computed; cleared by the node group once it has
    // dirtied them. GUI thread only.
    struct Watch : public osg::Referenced
    {
        bool computed = false;

    protected:
        ~Watch() override = default;
    };

    explicit NodeSubtree(osg::ref_ptr<Watch> boundWatch);

    osg::BoundingSphere computeBound() const override;

protected:
    ~NodeSubtree() override = default;

private:
    osg::ref_ptr<Watch> watch;
};

} // namespace Vwr

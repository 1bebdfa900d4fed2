#pragma once

#include <osg/Drawable>
#include <osg/Node>
#include <osg/StateSet>

#include <unordered_map>
#include <unordered_set>

namespace Data {

// Bulk maintenance of the parent lists of shared state sets. OSG keeps a state set's users
// in a vector and removes each one with a linear search and an erase, so letting go of the
// n users of one shared state set one by one costs n * n: seconds for a 100,000-node graph.
class StateSetParents
{
public:
    // Takes every node in leaving out of the parent list of stateSet in one pass. Only for
    // users that are about to be destroyed: their own removal then finds nothing to do, and
    // until then the state set no longer lists them. A null stateSet changes nothing.
    static void removeAll(osg::StateSet *stateSet,
                          const std::unordered_set<const osg::Node *> &leaving);

    // Drawables about to be destroyed, gathered by the state set they use, then taken out of
    // those parent lists with removeAll. A state set with few users is left out: leaving it
    // one by one is cheap.
    class Dying
    {
    public:
        void note(osg::Drawable *drawable);
        void removeAll() const;

    private:
        static constexpr unsigned int BulkThreshold = 32;
        std::unordered_map<osg::StateSet *, std::unordered_set<const osg::Node *>> leaving;
    };
};

} // namespace Data

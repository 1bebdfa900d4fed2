#include "data/StateSetParents.h"

#include <algorithm>

namespace Data {

namespace {

// The parent list is protected; a pointer to the member, formed through a derived class,
// reaches it on any state set, also the ones OSG's text classes share.
struct ParentListAccess : osg::StateSet
{
    static ParentList osg::StateSet::*member() { return &ParentListAccess::_parents; }
};

} // namespace

void StateSetParents::removeAll(osg::StateSet *stateSet,
                                const std::unordered_set<const osg::Node *> &leaving)
{
    if (!stateSet || leaving.empty())
        return;
    osg::StateSet::ParentList &parents = stateSet->*ParentListAccess::member();
    parents.erase(
        std::remove_if(parents.begin(), parents.end(),
                       [&](const osg::Node *parent) { return leaving.count(parent) > 0; }),
        parents.end());
}

void StateSetParents::Dying::note(osg::Drawable *drawable)
{
    osg::StateSet *stateSet = drawable ? drawable->getStateSet() : nullptr;
    if (stateSet && stateSet->getNumParents() >= BulkThreshold)
        leaving[stateSet].insert(drawable);
}

void StateSetParents::Dying::removeAll() const
{
    for (const auto &entry : leaving)
        StateSetParents::removeAll(entry.first, entry.second);
}

} // namespace Data

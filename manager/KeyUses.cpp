/*
 * Numbers each pair of key id and element kind as elements are read, then maps those numbers to
 * positions in the key declarations. A number indexes both uses and pools, which grow together,
 * and resolve gives a vector of that same length. Numbers handed out after resolve have no entry
 * in its result.
 */
#include "manager/KeyUses.h"

#include <QList>

namespace Manager {

int KeyUses::useOf(QStringView id, bool forNodes)
{
    // Documents mostly use a handful of keys: those are compared without a copy of id.
    std::vector<int> &few = forNodes ? fewNodeUses : fewEdgeUses;
    // Holds only the first FewUses numbers of this kind, so a miss here does not mean that the id
    // is new; the hash below decides that.
    for (int use : few) {
        if (uses[size_t(use)].id == id)
            return use;
    }
    QHash<QString, int> &index = forNodes ? nodeUses : edgeUses;
    const QString key = id.toString();
    const auto found = index.constFind(key);
    if (found != index.constEnd())
        return found.value();
    const int use = int(uses.size());
    index.insert(key, use);
    if (few.size() < FewUses)
        few.push_back(use);
    uses.push_back({key, forNodes});
    pools.emplace_back();
    return use;
}

std::vector<int> KeyUses::resolve(QVector<Data::AttributeKey> &keys) const
{
    QHash<QString, QList<int>> declared;
    for (int i = 0; i < keys.size(); ++i)
        declared[keys.at(i).id].append(i);
    QHash<QString, int> implicitKeys;
    std::vector<int> result(uses.size(), -1);
    for (size_t u = 0; u < uses.size(); ++u) {
        const Use &use = uses[u];
        const auto found = declared.constFind(use.id);
        if (found != declared.constEnd()) {
            // With declarations of the id at 2 and 5 and only 5 applying to this kind, chosen
            // moves from 2 to 5; when none applies it stays 2.
            int chosen = found.value().constFirst();
            for (int i : found.value()) {
                if (keys.at(i).appliesTo(use.forNodes)) {
                    chosen = i;
                    break;
                }
            }
            result[u] = chosen;
            continue;
        }
        auto implicitKey = implicitKeys.constFind(use.id);
        if (implicitKey == implicitKeys.constEnd()) {
            // Nodes and edges share one implicit key: with three keys so far, the first use of an
            // undeclared id appends index 3 and the other kind finds 3 in implicitKeys.
            Data::AttributeKey key;
            key.id = use.id;
            key.name = use.id;
            key.type = QStringLiteral("string");
            key.declared = false;
            keys.append(key);
            implicitKey = implicitKeys.insert(use.id, int(keys.size() - 1));
        }
        result[u] = implicitKey.value();
    }
    return result;
}

} // namespace Manager

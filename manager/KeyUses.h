#pragma once

#include "data/AttributeKey.h"
#include "manager/ValuePool.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVector>

#include <cstddef>
#include <vector>

namespace Manager {

// The key ids data elements use, numbered in the order they first turn up, apart for nodes
// and for edges (a key may be declared for one of them only); resolved against the key
// declarations once the whole document was read, since a key may be declared after its use.
class KeyUses
{
public:
    int useOf(QStringView id, bool forNodes);

    const QString &idOf(int use) const { return uses[size_t(use)].id; }
    bool isForNodes(int use) const { return uses[size_t(use)].forNodes; }
    int size() const { return int(uses.size()); }

    QString share(int use, QString value) { return pools[size_t(use)].share(std::move(value)); }

    // Appends an implicit key for every used id without a declaration, and gives, per use,
    // the index of its key in keys: a declaration of that id that applies to the kind of
    // element first, else any declaration of that id.
    std::vector<int> resolve(QVector<Data::AttributeKey> &keys) const;

private:
    struct Use
    {
        QString id;
        bool forNodes;
    };
    static constexpr size_t FewUses = 16;
    QHash<QString, int> nodeUses;
    QHash<QString, int> edgeUses;
    std::vector<int> fewNodeUses;
    std::vector<int> fewEdgeUses;
    std::vector<Use> uses;
    std::vector<ValuePool> pools;
};

} // namespace Manager

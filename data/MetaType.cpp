/*
 * Builds an ordinary Type, then ties it to a layout.
 */
#include "data/MetaType.h"

namespace Data {

MetaType::MetaType(qlonglong typeId, const QString &typeName, Data::Graph *owner,
                   Data::GraphLayout *ownerLayout, QMap<QString, QString> *typeSettings)
    : Type(typeId, typeName, owner, typeSettings)
    , layout(ownerLayout)
{
    // Inherited, so the initializer list cannot set it.
    meta = true;
}

} // namespace Data

#pragma once

#include "data/AttributeKey.h"

#include <QString>
#include <QVector>

namespace Data {

// What a node or an edge keeps of the GraphML element it was read from. Held through a
// pointer that stays null for elements without any, so that graphs not read from GraphML,
// or from files without data, pay one pointer per element for it.
struct ElementData
{
    QVector<Data::DataValue> data;
    QString graphMLId;

    // The empty data of an element without ElementData.
    static const QVector<Data::DataValue> &none()
    {
        static const QVector<Data::DataValue> empty;
        return empty;
    }
};

} // namespace Data

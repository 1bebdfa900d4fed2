#pragma once

#include <QString>
#include <QTypeInfo>

namespace Data {

// One attribute a GraphML document declares with a "key" element (or uses without
// declaring it): what its values mean and the value an element without one takes.
struct AttributeKey
{
    // The "id" attribute, which data elements name in their "key" attribute.
    QString id;
    // The "for" attribute as written: "node", "edge", "graph", "all", ...; empty when absent.
    QString forWhat;
    // "attr.name", or the id when absent.
    QString name;
    // "attr.type", "string" when absent.
    QString type;
    // The text of the "default" child element.
    QString defaultValue;
    bool hasDefault = false;
    // False for a key that data elements used without a "key" element declaring it.
    bool declared = true;

    // Whether data of nodes (forNodes) or of edges may use it: a "for" of "node" / "edge",
    // "all" or none (GraphML's default), compared case-insensitively.
    bool appliesTo(bool forNodes) const
    {
        return forWhat.isEmpty() || forWhat.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0
               || forWhat.compare(forNodes ? QLatin1String("node") : QLatin1String("edge"),
                                  Qt::CaseInsensitive)
                      == 0;
    }
};

// One data element of a node or edge: the attribute (an index into Graph::getAttributeKeys())
// and the element's text.
struct DataValue
{
    int key = -1;
    QString value;
};

} // namespace Data

Q_DECLARE_TYPEINFO(Data::AttributeKey, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Data::DataValue, Q_RELOCATABLE_TYPE);

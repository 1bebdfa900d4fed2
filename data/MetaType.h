#pragma once

#include "data/Type.h"

namespace Data {

class GraphLayout;

// A type belonging to one layout of the graph; it marks meta nodes and meta edges.
class MetaType : public Type
{
public:
    // Takes ownership of settings (null gives the defaults of an ordinary type).
    MetaType(qlonglong id, const QString &name, Data::Graph *graph, Data::GraphLayout *layout,
             QMap<QString, QString> *settings = nullptr);

    Data::GraphLayout *getLayout() const { return layout; }

private:
    Data::GraphLayout *layout;
};

} // namespace Data

#include "model/GraphLayoutDAO.h"

namespace Model {

Data::GraphLayout *GraphLayoutDAO::addLayout(const QString &, Data::Graph *, QSqlDatabase *)
{
    return nullptr;
}

QMap<qlonglong, Data::GraphLayout *> GraphLayoutDAO::getLayouts(Data::Graph *, QSqlDatabase *,
                                                                bool *error)
{
    if (error)
        *error = true;
    return {};
}

} // namespace Model

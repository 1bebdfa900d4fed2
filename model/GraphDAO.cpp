#include "model/GraphDAO.h"

namespace Model {

Data::Graph *GraphDAO::addGraph(const QString &, QSqlDatabase *)
{
    return nullptr;
}

bool GraphDAO::addGraph(Data::Graph *, QSqlDatabase *)
{
    return false;
}

QMap<qlonglong, Data::Graph *> GraphDAO::getGraphs(QSqlDatabase *, bool *error)
{
    if (error)
        *error = true;
    return {};
}

} // namespace Model

#include "model/EdgeDAO.h"

namespace Model {

bool EdgeDAO::removeEdge(Data::Edge *, QSqlDatabase *)
{
    return false;
}

} // namespace Model

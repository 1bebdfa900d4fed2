#include "model/NodeDAO.h"

namespace Model {

bool NodeDAO::removeNode(Data::Node *, QSqlDatabase *)
{
    return false;
}

} // namespace Model

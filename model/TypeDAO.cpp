#include "model/TypeDAO.h"

namespace Model {

bool TypeDAO::removeType(Data::Type *, QSqlDatabase *)
{
    return false;
}

} // namespace Model

#include "model/DB.h"

#include "app/ConfigStore.h"

namespace Model {

DB::DB()
    : config(App::ConfigStore::getInstance())
{
}

DB::~DB()
{
    closeConnection();
}

bool DB::openConnection(const QString &, const QString &, const QString &, const QString &)
{
    return false;
}

void DB::closeConnection()
{
}

} // namespace Model

#pragma once

class QSqlDatabase;

namespace Data {
class Type;
}

namespace Model {

// Deletes stored types from the "types" table (sql/schema.sql). Nothing in the program
// stores a type; the table exists so that a type marked as stored has a row to delete.
// Stateless.
class TypeDAO
{
public:
    TypeDAO() = delete;

    // Deletes the type's row. True without a statement when the type or its graph is not
    // stored, since there is nothing to delete. False when conn is not open, type is null
    // or has no graph (all logged), or when the delete failed (logged).
    static bool removeType(Data::Type *type, QSqlDatabase *conn);
};

} // namespace Model

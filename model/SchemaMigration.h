#pragma once

class QSqlDatabase;

namespace Model {

// Brings a database made with the original tables (sql/schema.sql) up to what storing whole
// graphs needs (sql/graph-store.sql): new tables and columns only, so viewers of the older
// kind keep working on it. GUI thread (or the thread that owns the connection).
class SchemaMigration
{
public:
    // The schema version sql/graph-store.sql records.
    static constexpr int StoreVersion = 2;

    // Whether the connection's database already has the store's tables.
    static bool isCurrent(QSqlDatabase *conn);

    // Applies the migration when the database lacks it, in one transaction under a lock, so
    // two viewers starting at once apply it once. True when the database is current
    // afterwards; false (and a debug line with the server's reason, e.g. a role that may not
    // alter the tables) otherwise, with the database unchanged.
    static bool ensureCurrent(QSqlDatabase *conn);
};

} // namespace Model

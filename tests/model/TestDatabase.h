#pragma once

#include <QString>
#include <QtGlobal>

class QSqlDatabase;

// Helpers of the tests that run against the throw-away server of pg_cluster.sh, which
// writes the Model.DB.* keys and Test.DB.Port into the test program's config/config.
namespace TestDatabase {

// Points libpq at the test server's port (the program itself sets none, so PGPORT is the
// way in); false when the configuration has no test port.
bool useTestPort();

// The configured password, for checks that it never shows up anywhere.
QString password();

// Runs one statement; false on failure (the statement text is logged, never a password).
bool exec(QSqlDatabase *conn, const QString &sql);

// The first column of the first row, or -1.
qlonglong scalar(QSqlDatabase *conn, const QString &sql);

// Empties every table of the schema.
bool clearTables(QSqlDatabase *conn);

// Runs "pg_cluster.sh <command> <state>" with the script and state directory named by the
// environment (G3D_PG_SCRIPT, G3D_PG_STATE); true when it succeeded.
bool cluster(const QString &command);

} // namespace TestDatabase

/*
 * Reads test settings from the configuration, runs single SQL statements on a caller's connection
 * and drives an external cluster script. Failures come back as false or -1, and clearTables goes
 * through exec, so a failed truncate is logged there.
 */
#include "TestDatabase.h"

#include "app/ConfigStore.h"

#include <QDebug>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace TestDatabase {

bool useTestPort()
{
    const QString port = App::ConfigStore::getInstance()->getValue(QStringLiteral("Test.DB.Port"));
    if (port.isEmpty())
        return false;
    // libpq takes the port from PGPORT when a connection names none, so this has to run before the
    // test connects.
    qputenv("PGPORT", port.toLatin1());
    return true;
}

QString password()
{
    return App::ConfigStore::getInstance()->getValue(QStringLiteral("Model.DB.Pass"));
}

bool exec(QSqlDatabase *conn, const QString &sql)
{
    QSqlQuery query(*conn);
    if (query.exec(sql))
        return true;
    qDebug() << "[TestDatabase::exec]" << sql << query.lastError().databaseText();
    return false;
}

qlonglong scalar(QSqlDatabase *conn, const QString &sql)
{
    QSqlQuery query(*conn);
    // A failed statement and an empty result both give -1.
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool clearTables(QSqlDatabase *conn)
{
    // CASCADE: the tables of a stored graph's elements and layouts go along.
    return exec(conn, QStringLiteral("TRUNCATE types, nodes, edges, layouts, graphs "
                                     "RESTART IDENTITY CASCADE"));
}

bool cluster(const QString &command)
{
    const QString script = qEnvironmentVariable("G3D_PG_SCRIPT");
    const QString state = qEnvironmentVariable("G3D_PG_STATE");
    if (script.isEmpty() || state.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), {script, command, state});
    // A wait of more than 60000 ms, a crash and a nonzero exit code count as failure alike.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

} // namespace TestDatabase

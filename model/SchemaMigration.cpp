/*
 * Brings the database schema up to the version this program expects. A cheap version check comes
 * first; only when it does not confirm the version is a transaction opened, an advisory lock
 * taken, the version checked again and the script run statement by statement. Everything commits
 * together or not at all.
 */
#include "model/SchemaMigration.h"

#include "model/GraphStoreSchemaSql.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace Model {

namespace {

// Any number, the same in every viewer: the advisory lock that serialises migrations.
const qlonglong migrationLock = 0x67336473746f7265LL;

// The statements of the migration, without comment lines (none of them holds a semicolon
// inside a literal).
QStringList statements()
{
    // Comment lines go before the split, so a semicolon inside one cannot cut a statement in two.
    // A comment behind code on the same line stays and must not contain one.
    QStringList lines;
    for (const QString &line : QString::fromUtf8(graphStoreSchemaSql).split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    }
    QStringList result;
    for (const QString &part : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            result << part.trimmed();
    }
    return result;
}

bool versionIsCurrent(QSqlDatabase *conn, bool *failed)
{
    QSqlQuery query(*conn);
    // to_regclass gives NULL for a missing table instead of an error, which would abort the
    // transaction when this runs inside one.
    query.prepare(QStringLiteral("SELECT to_regclass('graph3d_schema') IS NOT NULL"));
    if (!query.exec() || !query.next()) {
        *failed = true;
        return false;
    }
    if (!query.value(0).toBool())
        return false;
    QSqlQuery version(*conn);
    version.prepare(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM graph3d_schema"));
    if (!version.exec() || !version.next()) {
        *failed = true;
        return false;
    }
    // A newer schema also passes: with StoreVersion 3, a stored 4 is current.
    return version.value(0).toInt() >= SchemaMigration::StoreVersion;
}

} // namespace

bool SchemaMigration::isCurrent(QSqlDatabase *conn)
{
    if (!conn || !conn->isOpen())
        return false;
    bool failed = false;
    return versionIsCurrent(conn, &failed);
}

// Must not be called inside an open transaction, since it begins its own.
bool SchemaMigration::ensureCurrent(QSqlDatabase *conn)
{
    if (!conn || !conn->isOpen()) {
        qDebug() << "[Model::SchemaMigration::ensureCurrent] Connection to DB not opened.";
        return false;
    }
    bool failed = false;
    if (versionIsCurrent(conn, &failed))
        return true;
    if (!conn->transaction()) {
        qDebug() << "[Model::SchemaMigration::ensureCurrent] Could not begin a transaction: "
                 << conn->lastError().databaseText();
        return false;
    }
    auto rollBack = [conn](const QSqlQuery &query) {
        qDebug() << "[Model::SchemaMigration::ensureCurrent] Could not migrate the schema: "
                 << query.lastError().databaseText();
        conn->rollback();
        return false;
    };
    // The lock belongs to the transaction, so commit and rollback both release it.
    QSqlQuery lock(*conn);
    lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(:key)"));
    lock.bindValue(QStringLiteral(":key"), migrationLock);
    if (!lock.exec())
        return rollBack(lock);
    // Another viewer may have migrated while this one waited for the lock.
    failed = false;
    if (versionIsCurrent(conn, &failed)) {
        // Nothing was changed; this only ends the transaction and frees the lock.
        conn->commit();
        return true;
    }
    // PostgreSQL rolls back schema changes too, so a failing statement undoes those before it.
    for (const QString &statement : statements()) {
        QSqlQuery query(*conn);
        if (!query.exec(statement))
            return rollBack(query);
    }
    if (!conn->commit()) {
        qDebug() << "[Model::SchemaMigration::ensureCurrent] Could not commit the migration: "
                 << conn->lastError().databaseText();
        conn->rollback();
        return false;
    }
    qDebug() << "[Model::SchemaMigration::ensureCurrent] Database schema brought to version"
             << StoreVersion;
    return true;
}

} // namespace Model

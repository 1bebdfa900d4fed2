#include "model/DB.h"

#include "app/ConfigStore.h"
#include "model/QueryWatchdog.h"

#include <QDebug>
#include <QSqlError>

namespace Model {

namespace {

// libpq waits for the server without limit by default. A host that accepts the TCP
// connection but never answers would then freeze start-up, which opens the connection on
// the GUI thread; a few seconds are plenty for a server on the local network. Every
// statement is bounded by the server (statement_timeout) and a dead peer is noticed by TCP
// keep-alives; a frozen server is cut off by QueryWatchdog.
const char *const connectOptions =
    "connect_timeout=3;keepalives=1;keepalives_idle=10;keepalives_interval=3;"
    "keepalives_count=3;options='-c statement_timeout=5000'";

} // namespace

DB::DB()
    : config(App::ConfigStore::getInstance())
{
    const QString pass = config->getValue(QStringLiteral("Model.DB.Pass"));
    const QString userName = config->getValue(QStringLiteral("Model.DB.UserName"));
    const QString dbName = config->getValue(QStringLiteral("Model.DB.DbName"));
    const QString hostName = config->getValue(QStringLiteral("Model.DB.HostName"));
    // No host named, no database wanted: an attempt would only make libpq try its local
    // socket and log a refusal on every start of a viewer that works fine without one.
    if (hostName.trimmed().isEmpty()) {
        qDebug() << "[Model::DB::DB] No database host set (Model.DB.HostName): graphs stay local.";
        return;
    }
    openConnection(hostName, dbName, userName, pass);
}

DB::~DB()
{
    closeConnection();
    // Drop our handle before the registration, or Qt warns that the connection is in use.
    const QString name = connection.connectionName();
    connection = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

bool DB::openConnection(const QString &hostName, const QString &dbName, const QString &userName,
                        const QString &pass)
{
    if (connection.isOpen()) {
        qDebug() << "[Model::DB::openConnection] Database connection already open.";
        return false;
    }

    // A default connection left from an earlier attempt is replaced. Asking
    // QSqlDatabase::database() here would try to open that stale connection (another
    // network wait), so only its registration is checked.
    if (QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection))) {
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }

    connection = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
    connection.setHostName(hostName);
    connection.setDatabaseName(dbName);
    connection.setUserName(userName);
    connection.setPassword(pass);
    connection.setConnectOptions(QLatin1String(connectOptions));

    if (connection.open()) {
        qDebug() << "[Model::DB::openConnection] Opened DB connection to " << dbName << "@"
                 << hostName << " as " << userName;
        return true;
    }
    // The server's text names the user and the cause, never the password.
    qDebug() << "[Model::DB::openConnection] Could not establish database connection: "
             << connection.lastError().databaseText();
    return false;
}

bool DB::isConnected() const
{
    return QueryWatchdog::isUsable(connection);
}

bool DB::isConfigured() const
{
    return !config->getValue(QStringLiteral("Model.DB.HostName")).trimmed().isEmpty();
}

bool DB::reconnectIfLost()
{
    if (isConnected())
        return true;
    if (!isConfigured())
        return false;
    const QString hostName = config->getValue(QStringLiteral("Model.DB.HostName"));
    // A lost connection still counts as open for Qt; it is closed before the new attempt.
    closeConnection();
    return openConnection(hostName, config->getValue(QStringLiteral("Model.DB.DbName")),
                          config->getValue(QStringLiteral("Model.DB.UserName")),
                          config->getValue(QStringLiteral("Model.DB.Pass")));
}

void DB::closeConnection()
{
    if (!connection.isOpen())
        return;
    connection.close();
    qDebug() << "[Model::DB::closeConnection] Database connection closed.";
}

} // namespace Model

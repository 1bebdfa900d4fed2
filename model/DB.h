#pragma once

#include <QSqlDatabase>
#include <QString>

namespace App {
class ConfigStore;
}

namespace Model {

// The one PostgreSQL connection of the process (driver "QPSQL", default connection name),
// opened from the settings "Model.DB.HostName", "Model.DB.DbName", "Model.DB.UserName" and
// "Model.DB.Pass". Without a reachable server the connection simply stays closed and every
// data-access operation reports "not opened". Used on the GUI thread only.
class DB
{
public:
    // Reads the four settings and tries to open the connection; a failure is only logged.
    // With an empty (or absent) host name no connection is tried at all: one debug line
    // says that graphs stay local.
    DB();

    // Closes the connection (if open) and releases the handle.
    ~DB();

    DB(const DB &) = delete;
    DB &operator=(const DB &) = delete;

    // Opens the default connection. Returns false (and logs why, never the password) when the
    // connection was already open or the server could not be reached in a few seconds.
    bool openConnection(const QString &hostName, const QString &dbName, const QString &userName,
                        const QString &pass);

    // Open and not lost since (a server that stopped or was cut off loses it).
    bool isConnected() const;

    // A database host is set in the settings.
    bool isConfigured() const;

    // For the next operation that needs the database: when the connection is lost or was
    // never made, one new attempt with the current settings, bounded by the connect
    // time-out. True when connected afterwards; false at once without a configured host.
    bool reconnectIfLost();

    // Closes the connection when it is open; otherwise does nothing.
    void closeConnection();

    // The handle the data-access objects take; never null, possibly not open.
    QSqlDatabase *getConnection() { return &connection; }

private:
    QSqlDatabase connection;
    App::ConfigStore *config;
};

} // namespace Model

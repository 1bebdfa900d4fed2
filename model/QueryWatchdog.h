#pragma once

#include <QtGlobal>

class QSqlDatabase;

namespace Model {

// A bound on how long one database statement may keep its caller waiting, kept on the
// client side. The server's own statement_timeout ends slow statements of a server that
// runs; a server that is frozen (stopped, swapped out, cut off without a reset) never
// answers, so a helper thread shuts the connection's socket down once the bound has passed
// and the waiting call returns with an error. The connection is lost then and reads as not
// connected until it is reopened.
class QueryWatchdog
{
public:
    // Bounds everything done on one connection while it lives: preparing, executing and
    // fetching (the PostgreSQL driver talks to the server for each). Thread-safe; every scope
    // is bounded on its own. A connection of another driver is not bounded.
    class Scope
    {
    public:
        explicit Scope(const QSqlDatabase &connection);
        // Bounds the use of a socket (-1: nothing is bounded).
        explicit Scope(int socket);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        quint64 token = 0;
    };

    // The bound in milliseconds; a little above the server's statement time-out, so a
    // server that runs reports its own error first.
    static int boundMs();
    // Changes the bound, for tests that must not wait seconds.
    static void setBoundMs(int ms);

    // Statements cut off so far in this process.
    static int cutOffCount();

    // Open, and not lost since: the client library still counts the connection as good.
    static bool isUsable(const QSqlDatabase &connection);

    // The socket of the connection's PostgreSQL client handle, or -1.
    static int socketOf(const QSqlDatabase &connection);
};

} // namespace Model

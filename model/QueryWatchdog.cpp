#include "model/QueryWatchdog.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace Model {

namespace {

using Clock = std::chrono::steady_clock;

// The server-side statement_timeout is 5 s (DB's connect options).
std::atomic<int> bound{6000};
std::atomic<int> cutOff{0};

// One thread for every statement in flight: sleeps until the earliest deadline and shuts the
// socket of an overdue statement down. The shutdown runs under the lock and a statement is
// disarmed under it too, so a socket is never touched once its statement has returned.
class Watchdog
{
public:
    Watchdog()
        : thread([this] { run(); })
    {}

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    quint64 arm(int fd, Clock::time_point deadline)
    {
        quint64 token;
        {
            std::lock_guard<std::mutex> lock(mutex);
            token = ++lastToken;
            armed.emplace(token, Entry{fd, deadline});
        }
        wake.notify_all();
        return token;
    }

    void disarm(quint64 token)
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed.erase(token);
    }

private:
    struct Entry
    {
        int fd;
        Clock::time_point deadline;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (armed.empty()) {
                wake.wait(lock, [this] { return stopping || !armed.empty(); });
                continue;
            }
            auto earliest = armed.begin();
            for (auto it = armed.begin(); it != armed.end(); ++it) {
                if (it->second.deadline < earliest->second.deadline)
                    earliest = it;
            }
            const quint64 token = earliest->first;
            const Clock::time_point deadline = earliest->second.deadline;
            // Woken early by a new statement (maybe with an earlier deadline), by the end of
            // this one, or by the stop.
            const quint64 seen = lastToken;
            wake.wait_until(lock, deadline, [&] {
                return stopping || lastToken != seen || armed.find(token) == armed.end();
            });
            auto still = armed.find(token);
            if (!stopping && still != armed.end() && Clock::now() >= deadline) {
                ::shutdown(still->second.fd, SHUT_RDWR);
                armed.erase(still);
                ++cutOff;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::map<quint64, Entry> armed; // guarded by mutex
    quint64 lastToken = 0;          // guarded by mutex
    bool stopping = false;          // guarded by mutex
    std::thread thread;
};

Watchdog &watchdog()
{
    static Watchdog instance;
    return instance;
}

} // namespace

namespace {

PGconn *clientOf(const QSqlDriver *driver)
{
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // Qt names the type after libpq's struct.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0
            && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

int socketOfDriver(const QSqlDriver *driver)
{
    PGconn *pg = clientOf(driver);
    return pg ? PQsocket(pg) : -1;
}

} // namespace

int QueryWatchdog::socketOf(const QSqlDatabase &connection)
{
    return socketOfDriver(connection.driver());
}

bool QueryWatchdog::isUsable(const QSqlDatabase &connection)
{
    if (!connection.isOpen())
        return false;
    PGconn *pg = clientOf(connection.driver());
    // Another driver has no client handle to ask; open is all there is to know then.
    return !pg || PQstatus(pg) == CONNECTION_OK;
}

QueryWatchdog::Scope::Scope(const QSqlDatabase &connection)
    : Scope(socketOfDriver(connection.driver()))
{}

QueryWatchdog::Scope::Scope(int fd)
{
    if (fd >= 0)
        token = watchdog().arm(fd, Clock::now() + std::chrono::milliseconds(bound.load()));
}

QueryWatchdog::Scope::~Scope()
{
    if (token)
        watchdog().disarm(token);
}

int QueryWatchdog::boundMs()
{
    return bound.load();
}

void QueryWatchdog::setBoundMs(int ms)
{
    bound.store(ms);
}

int QueryWatchdog::cutOffCount()
{
    return cutOff.load();
}

} // namespace Model

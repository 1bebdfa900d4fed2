#include "model/QueryWatchdog.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A connected pair of sockets standing in for a client and a server that never answers.
struct SocketPair
{
    SocketPair() { ok = ::socketpair(AF_UNIX, SOCK_STREAM, 0, fd) == 0; }
    ~SocketPair()
    {
        if (ok) {
            ::close(fd[0]);
            ::close(fd[1]);
        }
    }
    int fd[2] = {-1, -1};
    bool ok = false;
};

class QueryWatchdogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previous = Model::QueryWatchdog::boundMs();
        Model::QueryWatchdog::setBoundMs(100);
    }
    void TearDown() override { Model::QueryWatchdog::setBoundMs(previous); }

    int previous = 0;
};

TEST_F(QueryWatchdogTest, AWaitWithoutAnswerEndsOnceTheBoundHasPassed)
{
    SocketPair pair;
    ASSERT_TRUE(pair.ok);
    const int before = Model::QueryWatchdog::cutOffCount();
    char byte = 0;
    ssize_t got = 1;
    {
        const Model::QueryWatchdog::Scope bounded(pair.fd[0]);
        // Blocks until the watchdog shuts the socket down: then reads end of file.
        got = ::read(pair.fd[0], &byte, 1);
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(Model::QueryWatchdog::cutOffCount(), before + 1);
}

TEST_F(QueryWatchdogTest, AnAnswerInTimeLeavesTheConnectionAlone)
{
    SocketPair pair;
    ASSERT_TRUE(pair.ok);
    const int before = Model::QueryWatchdog::cutOffCount();
    Model::QueryWatchdog::setBoundMs(5000);
    {
        const Model::QueryWatchdog::Scope bounded(pair.fd[0]);
        ASSERT_EQ(::write(pair.fd[1], "x", 1), 1);
        char byte = 0;
        ASSERT_EQ(::read(pair.fd[0], &byte, 1), 1);
    }
    // Long after the scope ended the socket still works both ways.
    Model::QueryWatchdog::setBoundMs(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(::write(pair.fd[0], "y", 1), 1);
    char byte = 0;
    EXPECT_EQ(::read(pair.fd[1], &byte, 1), 1);
    EXPECT_EQ(Model::QueryWatchdog::cutOffCount(), before);
}

// Statements of several threads at once, some answered and some not: each is bounded on
// its own and only the unanswered ones are cut off.
TEST_F(QueryWatchdogTest, StatementsOfSeveralThreadsAreBoundedEachOnItsOwn)
{
    const int threads = 6;
    std::vector<SocketPair> pairs(threads);
    std::vector<ssize_t> got(threads, -2);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        ASSERT_TRUE(pairs[i].ok);
        if (i % 2 == 0) {
            ASSERT_EQ(::write(pairs[i].fd[1], "x", 1), 1);
        }
        workers.emplace_back([&, i] {
            const Model::QueryWatchdog::Scope bounded(pairs[i].fd[0]);
            char byte = 0;
            got[i] = ::read(pairs[i].fd[0], &byte, 1);
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    for (int i = 0; i < threads; ++i)
        EXPECT_EQ(got[i], i % 2 == 0 ? 1 : 0) << i;
}

} // namespace

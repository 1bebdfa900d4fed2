#include "manager/BackgroundRead.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace Manager {

bool BackgroundRead::run(const std::function<bool()> &work, const std::function<void()> &onTick,
                         const std::function<void()> &abandonWork)
{
    std::atomic<bool> done{false};
    bool result = false;
    // An exception of the work (running out of memory) is handed to the calling thread.
    std::exception_ptr failure;
    // result and failure are written by the worker before done is set, and read here only
    // after the join below.
    std::thread worker([&] {
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    });

    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer poll;
        // Often enough for a smooth bar, rarely enough to cost nothing.
        poll.setInterval(15);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (onTick)
                onTick();
            if (done.load(std::memory_order_acquire))
                loop.quit();
        });
        poll.start();
        if (!done.load(std::memory_order_acquire))
            loop.exec();
    }
    // Without an event loop, or after one that was told to quit (the program is closing):
    // the work is cut short and waited for.
    if (!done.load(std::memory_order_acquire) && abandonWork)
        abandonWork();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace Manager

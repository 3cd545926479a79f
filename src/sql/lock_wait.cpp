#include "sql/lock_wait.h"

#include "sql/native_handle.h"
#include "sql/sql_logging.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <numeric>
#include <thread>

namespace dovrel4::util {

namespace {

using std::chrono::milliseconds;

// SQLite's own steps: short at first, for a hold that is about to end, then
// a tenth of a second each.
constexpr std::array<int, 12> firstSleepsMs{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
constexpr int laterSleepMs = 100;

milliseconds sleepAt(int call)
{
    return milliseconds(call < static_cast<int>(firstSleepsMs.size()) ? firstSleepsMs[call] : laterSleepMs);
}

// What the calls before this one slept, together.
milliseconds sleptBefore(int calls)
{
    const int first = std::min(calls, static_cast<int>(firstSleepsMs.size()));
    const int sleptFirst = std::accumulate(firstSleepsMs.begin(), firstSleepsMs.begin() + first, 0);
    return milliseconds(sleptFirst + (calls - first) * laterSleepMs);
}

std::mutex announcementMutex;
std::function<void()> announcement; // guarded by announcementMutex
bool announcedAlready = false;      // guarded by announcementMutex

void announceOnce()
{
    std::function<void()> announce;
    {
        const std::lock_guard lock(announcementMutex);
        if (announcedAlready || !announcement)
            return;
        announcedAlready = true;
        announce = announcement;
    }
    announce();
}

// SQLite's busy handler: called when a statement meets another program's
// lock, with the number of calls before this one for the same lock; 0 ends
// the wait. The sleep goes on through signals: Ctrl-C either ends the
// process or is taken when the statement is done.
int waitForLock(void* argument, int priorCalls)
{
    const LockWait& wait = *static_cast<const LockWait*>(argument);
    const milliseconds slept = sleptBefore(priorCalls);
    if (slept >= wait.limit) {
        qCInfo(lcRepo) << "Gave up waiting for another program's lock on the database after"
                       << slept.count() << "ms.";
        return 0;
    }
    if (priorCalls == 0) {
        qCInfo(lcRepo) << "Waiting for another program's lock on the database.";
        if (wait.announced)
            announceOnce();
    }
    std::this_thread::sleep_for(std::min(sleepAt(priorCalls), wait.limit - slept));
    return 1;
}

} // namespace

void setLockWait(const QSqlDatabase& database, const LockWait& wait)
{
    if (sqlite3* handle = nativeHandle(database))
        sqlite3_busy_handler(handle, waitForLock, const_cast<void*>(static_cast<const void*>(&wait)));
}

void setLockWaitAnnouncement(std::function<void()> announce)
{
    const std::lock_guard lock(announcementMutex);
    announcement = std::move(announce);
}

} // namespace dovrel4::util

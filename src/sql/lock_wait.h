#pragma once

#include <QSqlDatabase>

#include <chrono>
#include <functional>

namespace dovrel4::util {

// How a connection's statements wait for a lock that another program holds
// on their database: in short sleeps up to the limit, after which the
// statement fails ("database is locked").
struct LockWait {
    std::chrono::milliseconds limit;
    // Whether the process says, once, that it waits.
    bool announced;
};

// The wait of every statement on the registry. The longest hold is an
// update's write of its list: close to a minute when a million offered
// packages replace as many, on a loaded machine. A second command waits for
// it, as it would for a package manager's lock, instead of failing after
// SQLite's default of five seconds (or, for a run that did its work, failing
// to record it).
inline constexpr LockWait patientLockWait{.limit = std::chrono::minutes(5), .announced = true};
// For a step that a later run takes again when this one cannot: not worth
// keeping a command waiting for.
inline constexpr LockWait briefLockWait{.limit = std::chrono::seconds(1), .announced = false};

// Makes the connection's statements wait as the wait says; the wait object
// must outlive the connection (the named ones above do). Nothing happens to
// a connection that is not an open SQLite one.
void setLockWait(const QSqlDatabase& database, const LockWait& wait);

// What the process does the first time one of its statements waits with an
// announced wait: it is done once per process, by whichever announcement is
// set then. Setting another one later changes where a later announcement
// goes, not whether one was made. Without one set, a wait says nothing.
void setLockWaitAnnouncement(std::function<void()> announce);

} // namespace dovrel4::util

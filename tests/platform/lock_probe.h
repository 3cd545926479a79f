#pragma once

#include <QString>

#include <functional>

namespace zentor::test {

// Whether another process could lock the path to itself now ("flock -n" of
// util-linux), run as this user or as the other user.
bool freeForAnExclusiveHolder(const QString& path, bool asOtherUser = false);

// Lets a lock go while a program started after it was taken still runs, and
// tells whether the path is free then: a program started meanwhile (an
// action's, a detached restart command) must not keep it.
bool freeOnceReleasedWhileAProgramRuns(const QString& path, const std::function<void()>& release);

} // namespace zentor::test

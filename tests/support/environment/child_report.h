#pragma once

#include <QByteArray>

#include <functional>

namespace zentor::support {

// Runs the work in a child process of its own, forked, so that the work may
// change who it runs as (becomeOtherUser) or where it works without touching
// the test, and gives back the bytes the work returned once the child has
// ended; "no child" when none could be started.
QByteArray reportOfChild(const std::function<QByteArray()>& work);

} // namespace zentor::support

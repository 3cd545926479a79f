#pragma once

#include <QLoggingCategory>

// "zentor.pkg": the package operation, its history and postponed operations.
Q_DECLARE_LOGGING_CATEGORY(lcPkg)

namespace zentor::op {

// A broken invariant of the package operation's caller ends the process.
[[noreturn]] void pkgFatal(const char* message);

} // namespace zentor::op

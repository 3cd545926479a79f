#pragma once

#include <QLoggingCategory>

namespace zentor::step {

// Ends the process with a fatal line in the step's category: for broken
// invariants only, which no user action can cause.
[[noreturn]] void fatalInCategory(const QLoggingCategory& category, const char* message);

} // namespace zentor::step

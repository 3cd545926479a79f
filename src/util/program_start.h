#pragma once

#include <QString>

#include <optional>

namespace zentor::util {

// Whether the program at the path can take over from this one: started as
// this process runs (its user, environment and working directory, standard
// streams on /dev/null) with "--version", it must start and end with exit
// status 0 within 30 seconds, as every version of this program does; one
// still running then is stopped, with whatever it started. Why not, for the
// user ("it cannot be started: Exec format error", "it ends with exit status
// 127 when started with --version"), or nothing.
std::optional<QString> whyProgramCannotTakeOver(const QString& program);

} // namespace zentor::util

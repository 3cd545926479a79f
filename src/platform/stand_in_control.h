#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <vector>

namespace zentor::platform {

// How tests watch and steer the stand-in tool program: it logs every call to
// a call log in the system root, and a rules file beside it makes chosen
// calls fail, crash or print what a test wants instead of doing their work.

// One run of a tool: its name ("sc", "net", "mebroskan_64") and arguments.
struct StandInCall {
    QString tool;
    QStringList arguments;

    bool operator==(const StandInCall&) const = default;
};

// A rule takes over the calls of a tool whose arguments begin with its
// leading arguments: every one, or only the n-th of them. Instead of the
// tool's own work the call prints the output lines, then crashes or exits
// with the exit code. (Signalling the reboot-required event named on a driver
// installer's command line is the one effect still to come: it joins these
// fields once the named events have their store, and unlike them it adds to
// the tool's own work rather than replacing it.)
struct StandInRule {
    QString tool;
    QStringList leadingArguments;
    int call = 0; // 1 for the first matching call, 2 for the second...; 0 for every one
    int exitCode = 0;
    bool crash = false;
    QStringList output;

    bool operator==(const StandInRule&) const = default;
};

// Replaces the rules; an empty list removes the file.
std::expected<void, QString> writeStandInRules(const std::vector<StandInRule>& rules);

std::expected<std::vector<StandInRule>, QString> readStandInRules();

// Every logged call, oldest first; none when nothing has been logged.
std::expected<std::vector<StandInCall>, QString> readStandInCalls();

// Logs the call, and gives the first rule, in the order of the rules file,
// that takes it over: the call counts among the logged calls that the rule
// matches. Logging and counting happen under one lock, so calls running at
// the same time each get their own number.
std::expected<std::optional<StandInRule>, QString> logStandInCall(const StandInCall& call);

} // namespace zentor::platform

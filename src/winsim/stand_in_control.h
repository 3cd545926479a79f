#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <vector>

namespace zentor::winsim {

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
// with the exit code.
//
// A rule that signals the reboot event adds to the tool's work instead: the
// tool does its own work, and the driver installer signals the
// reboot-required event named on its command line where a real installer
// would, once the driver store has changed. When such a rule also gives
// output, a crash or a non-zero exit code, the call then ends that way
// rather than with the tool's own result: a failure after the restart was
// asked for.
struct StandInRule {
    QString tool;
    QStringList leadingArguments;
    int call = 0; // 1 for the first matching call, 2 for the second...; 0 for every one
    int exitCode = 0;
    bool crash = false;
    QStringList output;
    bool signalRebootEvent = false;

    // Whether the rule ends the call with its own output, crash or exit code.
    bool endsCall() const { return exitCode != 0 || crash || !output.isEmpty(); }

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

} // namespace zentor::winsim

#pragma once

#include "winsim/stand_in_control.h"
#include "winsim/system_tool.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <vector>

// A test binary that uses these registers itself with zentor_use_stand_ins,
// so that the stand-ins lie beside it.
namespace zentor::support {

struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    QString output; // standard output and error together, as the program reads them
};

// Runs the tool as the program does: by its absolute path beside the running
// binary, one argument per item, with the given environment (by default this
// process's, and so its system root).
ToolRun runStandIn(winsim::SystemTool tool, const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Replaces the stand-in's rules; the test fails when they cannot be written.
void setStandInRules(const std::vector<winsim::StandInRule>& rules);

// The logged calls, oldest first; the test fails when the log cannot be read.
std::vector<winsim::StandInCall> standInCalls();

// The arguments of the logged calls of one tool ("sc", "net", "mebroskan_64").
std::vector<QStringList> standInCallArguments(const QString& tool);

} // namespace zentor::support

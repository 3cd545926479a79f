#pragma once

#include <QStringList>

namespace zentor::tools {

// Plays "sc" on the simulated service control manager: "query", "create",
// "start", "delete", "sdshow" and "sdset" in the argument shapes that the
// service actions send. Gives sc's exit code, Windows' error code.
int runServiceControl(const QStringList& arguments);

// Plays "net stop": 0 when the service was running and is stopped, else 2
// (and 1 for a command line net does not know), as net does.
int runNetCommand(const QStringList& arguments);

} // namespace zentor::tools

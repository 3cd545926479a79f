#pragma once

#include <QStringList>

namespace zentor::winsim {

// Of the variables ("NAME=value"), those that a scheduled run of the program
// keeps from the run that registered it: where its configuration and logs
// live (HOME, XDG_*), its language and time zone, and the program's own
// switches (ZENTOR_*). The system root and the running task's name are not
// among them: the task runner names the ones it runs a task for. Nothing that
// changes how programs are found or loaded (PATH, LD_*) is kept.
QStringList taskEnvironment(const QStringList& environment);

// The variable in which the task runner gives a task's program the name of
// the task it runs for.
const char* runningTaskVariable();

} // namespace zentor::winsim

#pragma once

#include <QStringList>

namespace zentor::winsim {

// Of the variables ("NAME=value"), those that a scheduled run of the program
// keeps from the run that registered it: where its configuration and logs
// live (HOME, XDG_*), its language and time zone, and the program's own
// switches (ZENTOR_*). The system root is not among them: the task runner
// names the one whose task it runs. Nothing that changes how programs are
// found or loaded (PATH, LD_*) is kept.
QStringList taskEnvironment(const QStringList& environment);

} // namespace zentor::winsim

#pragma once

#include "winsim/task_store.h"

#include <QString>
#include <expected>
#include <variant>

namespace zentor::winsim {

// The actions this system registers, read for what cmd.exe makes of them.
// Nothing else is read: an action of any other shape has no meaning here.

// cmd.exe /s /c ""<program>" <arguments> && schtasks.exe /delete /tn "<task>" /f"
// where <task> is the task's own name: the program runs with the arguments,
// and the task deletes itself when the program ends with exit code 0.
struct ProgramThenDeleteTask {
    QString program;      // an absolute path
    QString argumentText; // one command line, as the registration joined it
};

// cmd.exe /c rmdir "<folder>" /q, with /s after it for everything below.
struct FolderRemoval {
    QString folder; // a clean absolute path, never "/"
    bool recursive = false;
};

// cmd.exe /c shutdown /r ...: the machine is to restart.
struct MachineRestart {
    QString command; // the shutdown command as written
};

using TaskAction = std::variant<ProgramThenDeleteTask, FolderRemoval, MachineRestart>;

// The task's action; otherwise why it has none of the shapes above.
std::expected<TaskAction, QString> readTaskAction(const ScheduledTask& task);

} // namespace zentor::winsim

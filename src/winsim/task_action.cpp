#include "winsim/task_action.h"

#include "platform/path_steps.h"

#include <QDir>
#include <QStringList>

namespace zentor::winsim {

namespace {

const QChar quote = QLatin1Char('"');

std::unexpected<QString> otherShape(const QString& why)
{
    return std::unexpected(why);
}

// What stands between the prefix and the suffix of text, when it has both.
std::optional<QString> between(const QString& text, const QString& prefix, const QString& suffix)
{
    if (text.size() < prefix.size() + suffix.size() || !text.startsWith(prefix) || !text.endsWith(suffix))
        return std::nullopt;
    return text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
}

// A path that cmd.exe reads as one quoted argument: no quote of its own;
// and one that the system gets whole, which a NUL would end.
bool isPlainAbsolutePath(const QString& path)
{
    return !path.isEmpty() && !path.contains(quote) && QDir::isAbsolutePath(path)
           && platform::reachesTheSystemWhole(path);
}

// A folder below another, named without "." or ".." (registrations write it
// cleaned): the removal acts on the last name in the folder that holds it,
// and "<root>/.." would name the folder above that root.
bool isRemovableFolder(const QString& folder)
{
    return isPlainAbsolutePath(folder) && QDir::cleanPath(folder) == folder && folder != QLatin1String("/");
}

std::expected<TaskAction, QString> readProgramThenDelete(const ScheduledTask& task)
{
    const QString suffix = QStringLiteral(" && schtasks.exe /delete /tn \"%1\" /f\"").arg(task.name);
    const std::optional<QString> command = between(task.arguments, QStringLiteral("/s /c \"\""), suffix);
    if (!command)
        return otherShape(QStringLiteral("not a program that deletes its own task when it succeeds"));
    // The program in quotes, then a blank and the arguments (none when empty).
    const qsizetype programEnd = command->indexOf(quote);
    const QString program = command->left(programEnd);
    if (programEnd < 0 || !isPlainAbsolutePath(program))
        return otherShape(QStringLiteral("the program is not one absolute path in quotes"));
    const QString rest = command->mid(programEnd + 1);
    if (!rest.startsWith(QLatin1Char(' ')))
        return otherShape(QStringLiteral("no blank after the program"));
    return ProgramThenDeleteTask{program, rest.mid(1)};
}

std::expected<TaskAction, QString> readFolderRemoval(const QString& arguments)
{
    const QString prefix = QStringLiteral("/c rmdir \"");
    for (const bool recursive : {false, true}) {
        const QString suffix = recursive ? QStringLiteral("\" /q /s") : QStringLiteral("\" /q");
        if (const std::optional<QString> folder = between(arguments, prefix, suffix); folder) {
            if (!isRemovableFolder(*folder))
                return otherShape(QStringLiteral("the folder is not one clean absolute path"));
            return FolderRemoval{*folder, recursive};
        }
    }
    return otherShape(QStringLiteral("not a quiet rmdir of one folder in quotes"));
}

std::expected<TaskAction, QString> readRestart(const QString& arguments)
{
    const QString command = arguments.mid(3);
    if (!command.split(QLatin1Char(' ')).contains(QStringLiteral("/r")))
        return otherShape(QStringLiteral("a shutdown that is not a restart"));
    return MachineRestart{command};
}

} // namespace

std::expected<TaskAction, QString> readTaskAction(const ScheduledTask& task)
{
    if (task.path != QLatin1String("cmd.exe"))
        return otherShape(QStringLiteral("the program is not cmd.exe"));
    if (task.arguments.startsWith(QLatin1String("/s /c ")))
        return readProgramThenDelete(task);
    if (task.arguments.startsWith(QLatin1String("/c rmdir ")))
        return readFolderRemoval(task.arguments);
    if (task.arguments.startsWith(QLatin1String("/c shutdown ")))
        return readRestart(task.arguments);
    return otherShape(QStringLiteral("cmd.exe runs none of the commands of this system"));
}

} // namespace zentor::winsim

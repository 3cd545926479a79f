/*
 * Keeps each scheduled task as one JSON file in the "tasks" folder of the system root, named after
 * the task, and reads the control file that makes chosen calls fail. Only save creates the folder;
 * it also clears leftover unfinished replacements before writing through writeStoreFile. load,
 * remove, names and failingCalls only look the folder up, and return nothing or invalidArgument
 * when the system root is empty. toJson and fromJson are a pair: each ScheduledTask field goes
 * under a key of its own name. Every name passes isValidName before a path is built from it, so
 * dot-named files such as the control file and the runner lock can never be reached as tasks.
 */
#include "winsim/task_store.h"

#include "platform/path_steps.h"
#include "platform/unfinished_replacements.h"
#include "winsim/store_file.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>

namespace zentor::winsim::task_store {

namespace {

// Dot-named, so no task can share it: isValidName refuses any name that starts with '.'.
const QString failingCallsFile = QStringLiteral(".failing-calls");

const QString folderName = QStringLiteral("tasks");

// Empty when systemRoot is empty, and callers then treat the store as absent. Unlike save, this
// never creates the folder.
QString folder()
{
    const QString root = systemRoot();
    return root.isEmpty() ? QString() : QDir(root).filePath(folderName);
}

// A task name is a file name here: one that could leave the folder, name a
// sub-folder (as "\" does for the Task Scheduler), hide, or reach the system
// as another name (a NUL ends it there) is not taken.
bool isValidName(const QString& name)
{
    // The leading-dot test also keeps ".failing-calls" and ".runner.lock" out of reach of save,
    // remove and load.
    return platform::isPlainFileName(name) && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('\\'));
}

// None breaks out of the switch to the final return, so it is written as "none".
QString triggerText(TaskTriggerKind kind)
{
    switch (kind) {
    case TaskTriggerKind::Boot:
        return QStringLiteral("boot");
    case TaskTriggerKind::Registration:
        return QStringLiteral("registration");
    case TaskTriggerKind::None:
        break;
    }
    return QStringLiteral("none");
}

// The inverse of triggerText. Any other text, including "none" and the empty string that a missing
// key reads as, gives None, so an unknown trigger loads as no trigger instead of failing.
TaskTriggerKind triggerFromText(const QString& text)
{
    if (text == QLatin1String("boot"))
        return TaskTriggerKind::Boot;
    if (text == QLatin1String("registration"))
        return TaskTriggerKind::Registration;
    return TaskTriggerKind::None;
}

QJsonObject toJson(const ScheduledTask& task)
{
    return {
        {QStringLiteral("name"), task.name},
        {QStringLiteral("author"), task.author},
        {QStringLiteral("startWhenAvailable"), task.startWhenAvailable},
        {QStringLiteral("disallowStartIfOnBatteries"), task.disallowStartIfOnBatteries},
        {QStringLiteral("stopIfGoingOnBatteries"), task.stopIfGoingOnBatteries},
        {QStringLiteral("deleteExpiredTaskAfter"), task.deleteExpiredTaskAfter},
        {QStringLiteral("trigger"), triggerText(task.triggerKind)},
        {QStringLiteral("delay"), task.delay},
        {QStringLiteral("startBoundary"), task.startBoundary},
        {QStringLiteral("endBoundary"), task.endBoundary},
        {QStringLiteral("path"), task.path},
        {QStringLiteral("arguments"), task.arguments},
        {QStringLiteral("userId"), task.userId},
        {QStringLiteral("logonType"), task.logonType},
        {QStringLiteral("flags"), task.flags},
        {QStringLiteral("registeredBootId"), task.registeredBootId},
        {QStringLiteral("environment"), QJsonArray::fromStringList(task.environment)},
        {QStringLiteral("removalRoot"), task.removalRoot},
        {QStringLiteral("lastRunTime"), task.lastRunTime},
        {QStringLiteral("lastRunBootId"), task.lastRunBootId},
        {QStringLiteral("lastRunResult"), task.lastRunResult},
    };
}

// A missing or mistyped key takes QJsonValue's conversion default, not ScheduledTask's default.
// For example, a file without "disallowStartIfOnBatteries" loads it as false, though the struct
// starts it at true. Only lastRunResult falls back explicitly, to taskHasNotRun.
ScheduledTask fromJson(const QJsonObject& json)
{
    const auto text = [&json](const char* key) { return json.value(QLatin1String(key)).toString(); };
    const auto flag = [&json](const char* key) { return json.value(QLatin1String(key)).toBool(); };
    ScheduledTask task;
    task.name = text("name");
    task.author = text("author");
    task.startWhenAvailable = flag("startWhenAvailable");
    task.disallowStartIfOnBatteries = flag("disallowStartIfOnBatteries");
    task.stopIfGoingOnBatteries = flag("stopIfGoingOnBatteries");
    task.deleteExpiredTaskAfter = text("deleteExpiredTaskAfter");
    task.triggerKind = triggerFromText(text("trigger"));
    task.delay = text("delay");
    task.startBoundary = text("startBoundary");
    task.endBoundary = text("endBoundary");
    task.path = text("path");
    task.arguments = text("arguments");
    task.userId = text("userId");
    task.logonType = json.value(QLatin1String("logonType")).toInt();
    task.flags = json.value(QLatin1String("flags")).toInt();
    task.registeredBootId = text("registeredBootId");
    // An entry that is not a string becomes an empty string in its place rather than being
    // skipped.
    for (const QJsonValue& variable : json.value(QLatin1String("environment")).toArray())
        task.environment.append(variable.toString());
    task.removalRoot = text("removalRoot");
    task.lastRunTime = text("lastRunTime");
    task.lastRunBootId = text("lastRunBootId");
    task.lastRunResult = json.value(QLatin1String("lastRunResult")).toInt(hresult::taskHasNotRun);
    return task;
}

// Only a permission error gets its own result; every other QFile error becomes fail.
HResult fromFileError(QFileDevice::FileError error)
{
    return error == QFileDevice::PermissionsError ? hresult::accessDenied : hresult::fail;
}

} // namespace

HResult save(const ScheduledTask& task)
{
    // Checked before the folder is created, so a refused name leaves the disk untouched.
    if (!isValidName(task.name))
        return hresult::invalidArgument;
    // Creates the folder when it is missing. Any errno from that step becomes a plain fail.
    const std::expected<QString, int> directory = createSystemRootFolder(folderName);
    if (!directory)
        return hresult::fail;
    // Each task takes a fresh name: a write of another task, killed before
    // its file was whole, left its temporary beside a name that no later
    // write uses, and the write below looks only beside its own.
    platform::removeUnfinishedReplacementsIn(*directory);
    const QString path = QDir(*directory).filePath(task.name);
    const std::expected<void, int> written = writeStoreFile(path, QJsonDocument(toJson(task)).toJson());
    if (!written)
        return written.error() == EACCES || written.error() == EPERM ? hresult::accessDenied : hresult::fail;
    return hresult::ok;
}

HResult remove(const QString& name)
{
    const QString directory = folder();
    // A bad name and a missing system root both give invalidArgument.
    if (!isValidName(name) || directory.isEmpty())
        return hresult::invalidArgument;
    QFile file(QDir(directory).filePath(name));
    // Checked before removing, so an absent task reports fileNotFound rather than the fail that a
    // failed remove would map to.
    if (!file.exists())
        return hresult::fileNotFound;
    return file.remove() ? hresult::ok : fromFileError(file.error());
}

std::optional<ScheduledTask> load(const QString& name)
{
    const QString directory = folder();
    if (!isValidName(name) || directory.isEmpty())
        return std::nullopt;
    QFile file(QDir(directory).filePath(name));
    // A missing file, an unreadable file and text that is not a JSON object all give nullopt, and
    // the caller cannot tell them apart.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

QStringList names()
{
    const QString directory = folder();
    if (directory.isEmpty())
        return {};
    // Lists regular files, sorted by name. Without QDir::Hidden, dot-named files on Unix are left
    // out, which includes the control file and the lock.
    return QDir(directory).entryList(QDir::Files, QDir::Name);
}

QString runnerLockName()
{
    return QStringLiteral(".runner.lock");
}

QHash<QString, HResult> failingCalls()
{
    QHash<QString, HResult> calls;
    const QString directory = folder();
    if (directory.isEmpty())
        return calls;
    QFile file(QDir(directory).filePath(failingCallsFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return calls;
    // Each line is simplified and split on single spaces, and any line without exactly two words
    // is skipped. Base 0 accepts a "0x" prefix: "ITaskFolder::RegisterTaskDefinition 0x80070005"
    // reads 2147942405, and the quint32 then qint32 cast turns that into -2147024891, a failure. A
    // later line for the same call replaces an earlier one.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 2)
            continue;
        bool isNumber = false;
        const qint64 value = words.at(1).toLongLong(&isNumber, 0);
        if (isNumber)
            calls.insert(QString::fromUtf8(words.at(0)), HResult(quint32(value)));
    }
    return calls;
}

} // namespace zentor::winsim::task_store

#include "step/new_program_check.h"

#include "platform/guarded_run.h"
#include "platform/owner_only_lock.h"
#include "registry/package_registry.h"
#include "registry/registry_helpers.h"
#include "step/install_logging.h"
#include "types/installation_places.h"
#include "util/program_start.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <sys/types.h>

namespace zentor::step {

namespace {

// A guard whose starter is gone is ending its group already; one that was
// stopped is ended at once.
constexpr std::chrono::seconds endingBound{10};

const QString pidKey = QStringLiteral("pid");
const QString startTimeKey = QStringLiteral("startTime");
const QString bootIdKey = QStringLiteral("bootId");
const QString folderKey = QStringLiteral("folder");

// What the registry keeps of a guard: the guard, and the folder of the
// program that it guarded, for the user.
struct GuardRecord {
    platform::ProgramGuard guard;
    QString folder;
    // Why a value written down proves nothing, where one cannot be read as
    // what it stands for (the guard's id then 0, or its start time or boot
    // none), for the user; empty where each can.
    QString unreadable;
};

dovrel4::repo::GenericSpecification guardRows()
{
    return registry::rowsWhere(registry::column::metaKey, registry::meta::programCheckGuardKey);
}

// Written before the program starts: a registry that cannot be written
// leaves the guard to end its group alone, should this run be killed.
void recordGuard(const registry::PackageRegistry& registry, const GuardRecord& record)
{
    const platform::ProgramGuard& guard = record.guard;
    QJsonObject written{{pidKey, qint64(guard.pid)}, {folderKey, record.folder}};
    if (guard.startTime)
        written.insert(startTimeKey, QString::number(*guard.startTime));
    if (guard.bootId)
        written.insert(bootIdKey, *guard.bootId);
    const auto table = registry.registryMetaTable();
    const QString text = QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Compact));
    if (table.deleteRows(guardRows()) < 0 || table.insert({{registry::meta::programCheckGuardKey, text}}).size() != 1)
        qCWarning(installLog) << "Cannot write down the guard of the new program's check:" << text;
}

void forgetGuard(const registry::PackageRegistry& registry)
{
    if (registry.registryMetaTable().deleteRows(guardRows()) < 0)
        qCWarning(installLog) << "Cannot forget the guard of the new program's check";
}

// A value as the record holds it, for the user.
QString asWritten(const QJsonValue& value)
{
    const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(inArray.mid(1, inArray.size() - 2));
}

// The id written down, where it is one that a process can have: a whole
// number, not above the largest id. Any other names no process, rather
// than the one that its whole part or remainder would.
std::optional<quint32> processIdOf(const QJsonValue& written)
{
    const double id = written.toDouble();
    if (!written.isDouble() || id < 1 || id > double(std::numeric_limits<pid_t>::max()) || id != std::floor(id))
        return std::nullopt;
    return quint32(id);
}

// Earlier versions wrote down no boot: their guard held the program's
// folder, which anyone may lock, and so proves nothing.
std::optional<GuardRecord> recordedGuard(const registry::PackageRegistry& registry)
{
    const std::vector<registry::RegistryMetaRow> rows = registry.registryMetaTable().select(guardRows());
    if (rows.empty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(rows.front().meta_value.toUtf8());
    if (!document.isObject())
        return GuardRecord{.guard = {}, .folder = {}, .unreadable = QStringLiteral("it is no JSON object")};
    const QJsonObject written = document.object();
    GuardRecord record{.guard = {}, .folder = written.value(folderKey).toString(), .unreadable = {}};
    if (const std::optional<quint32> pid = processIdOf(written.value(pidKey)))
        record.guard.pid = *pid;
    else if (written.contains(pidKey))
        record.unreadable = QStringLiteral("its process id is %1").arg(asWritten(written.value(pidKey)));
    else
        record.unreadable = QStringLiteral("it holds no process id");
    if (written.contains(startTimeKey)) {
        bool isNumber = false;
        const quint64 startTime = written.value(startTimeKey).toString().toULongLong(&isNumber);
        if (isNumber)
            record.guard.startTime = startTime;
        else if (record.unreadable.isEmpty())
            record.unreadable = QStringLiteral("its start time as written down, %1, cannot be read")
                                    .arg(asWritten(written.value(startTimeKey)));
    }
    if (written.contains(bootIdKey)) {
        const QString bootId = written.value(bootIdKey).toString();
        if (!bootId.isEmpty())
            record.guard.bootId = bootId;
        else if (record.unreadable.isEmpty())
            record.unreadable =
                QStringLiteral("its boot as written down, %1, cannot be read").arg(asWritten(written.value(bootIdKey)));
    }
    return record;
}

// Where the record names no process, which of the new program's processes
// may be left cannot be told: the user is told that and how to look.
QString namesNoProcess(const GuardRecord& record)
{
    const QString program = record.folder.isEmpty()
                                ? QStringLiteral("the new program")
                                : QStringLiteral("the new program in \"%1\"").arg(QDir::toNativeSeparators(record.folder));
    return QStringLiteral("What %1 started when an interrupted self-upgrade checked it may still run; it was left "
                          "alone, since the record of its guard names no process (%2). Look for it with \"ps -eo "
                          "pid,user,lstart,args\".")
        .arg(program, record.unreadable);
}

} // namespace

std::optional<QString> whyNewProgramCannotTakeOver(registry::PackageRegistry& registry, const QString& installDir,
                                                   const QString& program)
{
    const std::expected<platform::OwnerOnlyLock, platform::LockFailure> lock =
        platform::OwnerOnlyLock::tryLock(installDir, types::programCheckLockFileName());
    if (!lock && lock.error().code == EWOULDBLOCK)
        return QStringLiteral("it cannot be checked while the guard of an earlier check still holds \"%1\"")
            .arg(QDir::toNativeSeparators(QDir(installDir).filePath(types::programCheckLockFileName())));
    if (!lock)
        return QStringLiteral("it cannot be checked: %1").arg(lock.error().reason);
    const QString folder = QFileInfo(program).absolutePath();
    const std::optional<QString> why =
        util::whyProgramCannotTakeOver(program, *lock, [&registry, &folder](const platform::ProgramGuard& guard) {
            recordGuard(registry, {.guard = guard, .folder = folder, .unreadable = {}});
        });
    forgetGuard(registry);
    return why;
}

std::optional<QString> endLeftProgramCheck(registry::PackageRegistry& registry, const QString& installDir,
                                           const std::function<void(const QString&)>& tell)
{
    const std::optional<GuardRecord> record = recordedGuard(registry);
    if (!record)
        return std::nullopt;
    const QString folder = QDir::toNativeSeparators(record->folder);
    const QString group = QString::number(record->guard.pid);
    if (record->guard.pid == 0) {
        if (tell)
            tell(namesNoProcess(*record));
    } else {
        platform::GuardedProgramFound found = platform::endGuardedProgram(
            record->guard, installDir, types::programCheckLockFileName(), endingBound);
        // A start time or boot that cannot be read proves as little as one
        // not written down, and is told as it is.
        if (found.left == platform::GuardedProgramLeft::Unproven && !record->unreadable.isEmpty())
            found.why = record->unreadable;
        switch (found.left) {
        case platform::GuardedProgramLeft::Nothing:
            break;
        case platform::GuardedProgramLeft::Ended:
            qCInfo(installLog) << "Ended what the new program's check of an interrupted self-upgrade left running, "
                                  "process group"
                               << record->guard.pid;
            break;
        case platform::GuardedProgramLeft::StillRunning:
            return QStringLiteral("\"%1\", the folder of the new program that it started with --version, is still "
                                  "in use by process group %2, which could not be ended%3")
                .arg(folder, group, found.why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(found.why));
        case platform::GuardedProgramLeft::Unproven:
            if (tell)
                tell(QStringLiteral("Process group %1 may still run what the new program in \"%2\" started when an "
                                    "interrupted self-upgrade checked it; it was left alone, since %3. Look at it "
                                    "with \"ps -o pid,user,lstart,args --sid %1\".")
                         .arg(group, folder, found.why));
            break;
        }
    }
    forgetGuard(registry);
    return std::nullopt;
}

} // namespace zentor::step

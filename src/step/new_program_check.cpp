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
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>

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

// Earlier versions wrote down no boot: their guard held the program's
// folder, which anyone may lock, and so proves nothing.
std::optional<GuardRecord> recordedGuard(const registry::PackageRegistry& registry)
{
    const std::vector<registry::RegistryMetaRow> rows = registry.registryMetaTable().select(guardRows());
    if (rows.empty())
        return std::nullopt;
    const QJsonObject written = QJsonDocument::fromJson(rows.front().meta_value.toUtf8()).object();
    GuardRecord record{.guard = {.pid = quint32(written.value(pidKey).toDouble()), .startTime = {}, .bootId = {}},
                       .folder = written.value(folderKey).toString()};
    bool isNumber = false;
    if (const quint64 startTime = written.value(startTimeKey).toString().toULongLong(&isNumber); isNumber)
        record.guard.startTime = startTime;
    if (const QString bootId = written.value(bootIdKey).toString(); !bootId.isEmpty())
        record.guard.bootId = bootId;
    return record;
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
            recordGuard(registry, {.guard = guard, .folder = folder});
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
    // A damaged row names no process to end.
    if (record->guard.pid != 0) {
        const platform::GuardedProgramFound found = platform::endGuardedProgram(
            record->guard, installDir, types::programCheckLockFileName(), endingBound);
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

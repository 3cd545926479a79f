#include "step/new_program_check.h"

#include "platform/guarded_run.h"
#include "registry/package_registry.h"
#include "registry/registry_helpers.h"
#include "step/install_logging.h"
#include "util/program_start.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace zentor::step {

namespace {

// A guard whose starter is gone is ending its group already; one that was
// stopped is ended at once.
constexpr std::chrono::seconds endingBound{10};

const QString pidKey = QStringLiteral("pid");
const QString startTimeKey = QStringLiteral("startTime");
const QString folderKey = QStringLiteral("folder");

dovrel4::repo::GenericSpecification guardRows()
{
    return registry::rowsWhere(registry::column::metaKey, registry::meta::programCheckGuardKey);
}

// Written before the program starts: a registry that cannot be written
// leaves the guard to end its group alone, should this run be killed.
void recordGuard(const registry::PackageRegistry& registry, const platform::ProgramGuard& guard)
{
    QJsonObject written{{pidKey, qint64(guard.pid)}, {folderKey, guard.folder}};
    if (guard.startTime)
        written.insert(startTimeKey, QString::number(*guard.startTime));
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

std::optional<platform::ProgramGuard> recordedGuard(const registry::PackageRegistry& registry)
{
    const std::vector<registry::RegistryMetaRow> rows = registry.registryMetaTable().select(guardRows());
    if (rows.empty())
        return std::nullopt;
    const QJsonObject written = QJsonDocument::fromJson(rows.front().meta_value.toUtf8()).object();
    platform::ProgramGuard guard{quint32(written.value(pidKey).toDouble()), std::nullopt,
                                 written.value(folderKey).toString()};
    bool isNumber = false;
    if (const quint64 startTime = written.value(startTimeKey).toString().toULongLong(&isNumber); isNumber)
        guard.startTime = startTime;
    return guard;
}

} // namespace

std::optional<QString> whyNewProgramCannotTakeOver(registry::PackageRegistry& registry, const QString& program)
{
    const std::optional<QString> why = util::whyProgramCannotTakeOver(
        program, [&registry](const platform::ProgramGuard& guard) { recordGuard(registry, guard); });
    forgetGuard(registry);
    return why;
}

std::optional<QString> endLeftProgramCheck(registry::PackageRegistry& registry)
{
    const std::optional<platform::ProgramGuard> guard = recordedGuard(registry);
    if (!guard)
        return std::nullopt;
    // A damaged row names no process to end.
    if (guard->pid != 0 && !guard->folder.isEmpty()) {
        switch (platform::endGuardedProgram(*guard, endingBound)) {
        case platform::GuardedProgramLeft::Nothing:
            break;
        case platform::GuardedProgramLeft::Ended:
            qCInfo(installLog) << "Ended what the new program's check of an interrupted self-upgrade left running, "
                                  "process group"
                               << guard->pid;
            break;
        case platform::GuardedProgramLeft::StillRunning:
            return QStringLiteral("\"%1\", the folder of the new program that it started with --version, is still "
                                  "in use by process %2, which could not be ended")
                .arg(QDir::toNativeSeparators(guard->folder), QString::number(guard->pid));
        case platform::GuardedProgramLeft::Outlived:
            return QStringLiteral("\"%1\", the folder of the new program that it started with --version, may still "
                                  "be in use by process group %2, which outlived the run that started it; end that "
                                  "group")
                .arg(QDir::toNativeSeparators(guard->folder), QString::number(guard->pid));
        }
    }
    forgetGuard(registry);
    return std::nullopt;
}

} // namespace zentor::step

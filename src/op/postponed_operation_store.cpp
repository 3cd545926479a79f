/*
 * Saves, loads and inspects the postponed package operation kept in three registry tables: one
 * operation row with the run's settings, and install and uninstall child rows that carry its id in
 * operation_id. Saving inserts the operation row first to learn that id, then the child rows, and
 * calls deletePostponedOperation when a child insert comes up short. Loading goes ahead only when
 * exactly one operation row exists, and merges its present columns and its child rows into the
 * caller's state. The other helpers judge whether restored packages were overtaken by later
 * installs and whether stored paths may be removed.
 */
#include "op/postponed_operation_store.h"

#include "op/package_preparation.h"
#include "op/pkg_logging.h"
#include "op/postponed_leftovers.h"
#include "op/postponed_records.h"
#include "registry/package_registry.h"
#include "step/journal_places.h"
#include "step/unpack_step.h"
#include "version/version.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace zentor::op {

namespace {

// An absent spec stays absent and becomes NULL rather than empty text, so on load "no filter"
// stays apart from a filter.
std::optional<QString> actionSpecText(const std::optional<act::ActionSpec>& spec)
{
    if (!spec)
        return std::nullopt;
    return util::actionSpecToString(*spec);
}

// Empty parts are kept: the parser skips what names nothing.
std::optional<act::ActionSpec> actionSpecFromText(const QString& text)
{
    return util::parseActionSpec(text.split(QLatin1Char(','), Qt::KeepEmptyParts));
}

QString jsonArrayText(const QStringList& words)
{
    // The JSON array keeps each word exactly: the words "a;b" and "c" give ["a;b","c"], while
    // their joined text "a;b;c" splits back into three words.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact));
}

// The words exactly as they were given, from the JSON array; a row written
// by a program that kept only the ";"-joined text gives those parts.
QStringList restartCommandOf(const PostponedOperationRecord& operation)
{
    if (operation.restartFrontendArgs) {
        // Text that is not valid JSON also gives a non-array document, so it takes the same
        // fallback to the joined text.
        const QJsonDocument document = QJsonDocument::fromJson(operation.restartFrontendArgs->toUtf8());
        if (document.isArray()) {
            QStringList words;
            // QJsonValue::toString gives an empty string for a non-string element, so such
            // elements become empty words.
            for (const QJsonValue word : document.array())
                words.append(word.toString());
            return words;
        }
        qCWarning(lcPkg) << "The stored restart command is not a list of words; taking its joined text";
    }
    // SkipEmptyParts drops empty words, so an empty or missing column gives an empty list.
    return operation.restartFrontendCmd.value_or(QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

std::optional<step::InstallStep::PlannedPackage> plannedPackageOf(const PostponedInstallRecord& install)
{
    // A row needs both the version and the architecture; a row with only one of them is treated
    // like one with no plan.
    if (!install.plannedVersion || !install.plannedArchitecture)
        return std::nullopt;
    return step::InstallStep::PlannedPackage{.version = *install.plannedVersion,
                                             .architecture = *install.plannedArchitecture};
}

dovrel4::repo::GenericSpecification childrenOf(int operationId)
{
    // Matches the child rows whose operation_id equals the given operation's postponedId.
    return dovrel4::repo::GenericSpecification{dovrel4::repo::Condition{postponedOperationIdColumn, operationId}};
}

} // namespace

bool hasPostponedOperation(const registry::PackageRegistry& registry)
{
    // A read failure becomes false, so callers cannot tell an empty table from an unreadable one;
    // isOperationPostponed keeps that difference.
    return isOperationPostponed(registry).value_or(false);
}

std::expected<bool, QString> isOperationPostponed(const registry::PackageRegistry& registry)
{
    const auto operations =
        registry.postponedPkgOperationsTable().selectChecked(dovrel4::repo::GenericSpecification{}, 1);
    if (!operations)
        return std::unexpected(operations.error().text());
    return !operations->empty();
}

std::optional<QString> savePostponedOperation(const registry::PackageRegistry& registry, const PostponedState& state)
{
    // dontRunActions is written as 0 or 1. The command is stored twice: joined with ';' and as the
    // exact JSON array that restartCommandOf prefers.
    const PostponedOperationRecord operation{
        .actionsToRun = actionSpecText(state.runOnlyActions),
        .actionsToSkip = actionSpecText(state.skipActions),
        .dontRunActions = state.skipAllActions ? 1 : 0,
        .restartFrontendCmd = state.restartUiCommand.join(QLatin1Char(';')),
        .progressMaximum = state.progressMaximum,
        .progress = state.progress,
        .restartFrontendArgs = jsonArrayText(state.restartUiCommand),
    };
    // The id member is left out of the insert so the database assigns it; the single id returned
    // links every child row.
    const std::vector<int> operationIds =
        registry.postponedPkgOperationsTable().insert({operation}, {}, &PostponedOperationRecord::postponedId);
    // Without exactly one id the operation row cannot be referenced, so no child row is written.
    if (operationIds.size() != 1)
        return QStringLiteral("Failed to save general info for postponed package operation");
    const int operationId = operationIds.front();

    std::vector<PostponedInstallRecord> installs;
    // A request with no plan stores NULL version and architecture, and plannedPackageOf reads that
    // back as no plan.
    for (const step::InstallStep::InstallRequest& request : state.preparedPackages) {
        const std::optional<step::InstallStep::PlannedPackage>& planned = request.planned;
        installs.push_back({.operationId = operationId,
                            .packageName = request.packageName,
                            .archivePath = request.packageFilePath,
                            .unpackedDir = request.unpackedDir.absolutePath(),
                            .plannedVersion = planned ? std::optional(planned->version) : std::nullopt,
                            .plannedArchitecture = planned ? std::optional(planned->architecture) : std::nullopt});
    }
    // An empty list compares 0 with 0 and counts as success. A short insert deletes the stored
    // operation before the error is returned.
    if (registry.postponedPkgToInstallTable().insert(installs, {}, &PostponedInstallRecord::installId).size()
        != installs.size()) {
        deletePostponedOperation(registry);
        return QStringLiteral("Failed to save installation info for postponed package operation");
    }

    std::vector<PostponedUninstallRecord> uninstalls;
    for (const PackageName& name : state.uninstallNames)
        uninstalls.push_back({.operationId = operationId, .packageName = name});
    if (registry.postponedPkgToUninstallTable().insert(uninstalls, {}, &PostponedUninstallRecord::uninstallId).size()
        != uninstalls.size()) {
        deletePostponedOperation(registry);
        return QStringLiteral("Failed to save uninstall info for postponed package operation");
    }
    return std::nullopt;
}

std::optional<QString> loadPostponedOperation(const registry::PackageRegistry& registry, PostponedState& state)
{
    const auto selected = registry.postponedPkgOperationsTable().selectChecked(dovrel4::repo::GenericSpecification{});
    if (!selected)
        qCWarning(lcPkg) << "Failed to read the postponed operations:" << selected.error().text();
    // A failed read is logged and then counted as zero rows, which gives the count message without
    // the upgrade hint.
    const std::vector<PostponedOperationRecord> operations = selected.value_or(std::vector<PostponedOperationRecord>{});
    // For example, two stored rows give "2 postponed operation records found - should be 1", and
    // the state is not touched.
    if (operations.size() != 1) {
        QString found = QStringLiteral("%1 postponed operation records found - should be 1").arg(operations.size());
        // The postponed work was done or given up; an upgrade brings what it was for.
        if (selected && operations.empty())
            found += QStringLiteral(". Nothing is postponed; run upgrade to finish.");
        return found;
    }
    const PostponedOperationRecord& operation = operations.front();

    // Only present columns overwrite the state, so values the caller set beforehand survive a NULL
    // column.
    if (operation.actionsToRun)
        state.runOnlyActions = actionSpecFromText(*operation.actionsToRun);
    if (operation.actionsToSkip)
        state.skipActions = actionSpecFromText(*operation.actionsToSkip);
    if (operation.dontRunActions)
        state.skipAllActions = *operation.dontRunActions != 0;
    // Either column is enough, because restartCommandOf falls back from the JSON array to the
    // joined text.
    if (operation.restartFrontendCmd || operation.restartFrontendArgs)
        state.restartUiCommand = restartCommandOf(operation);
    if (operation.progressMaximum)
        state.progressMaximum = *operation.progressMaximum;
    if (operation.progress)
        state.progress = *operation.progress;

    // Child rows are appended, so entries already in the state's lists stay in front of them.
    // Unlike the operation row, these selects are not checked for errors.
    for (const PostponedInstallRecord& install :
         registry.postponedPkgToInstallTable().select(childrenOf(operation.postponedId))) {
        state.preparedPackages.append({.packageName = PackageName(install.packageName),
                                       .packageFilePath = install.archivePath,
                                       .unpackedDir = QDir(install.unpackedDir),
                                       .planned = plannedPackageOf(install)});
    }
    for (const PostponedUninstallRecord& uninstall :
         registry.postponedPkgToUninstallTable().select(childrenOf(operation.postponedId)))
        state.uninstallNames.append(PackageName(uninstall.packageName));
    return std::nullopt;
}

std::optional<QString> overtakenPostponedPackage(const registry::PackageRegistry& registry,
                                                 const QVector<step::InstallStep::InstallRequest>& prepared)
{
    // Returns at the first conflict, so the message names one package even when several are
    // overtaken.
    for (const step::InstallStep::InstallRequest& request : prepared) {
        // A row of a program that kept no planned version is taken as it is.
        if (!request.planned)
            continue;
        // If the planned or the installed version cannot be parsed, no comparison is possible and
        // any installed package of that name counts as overtaking it.
        const std::optional<version::Version> planned = version::try_parse(request.planned->version.toStdString());
        for (const int id : registry.findPackageIds(request.packageName, registry::PackageFilter::Installed)) {
            // An id whose package cannot be loaded is skipped and does not block the run.
            const std::optional<types::PackageProperties> installed = registry.loadPackage(id);
            if (!installed)
                continue;
            const std::optional<version::Version> held = version::try_parse(installed->version.toStdString());
            // Only a strictly older installed version lets the run go on. For example, planned 2.0
            // goes on against installed 1.9, while installed 2.0 or 2.1 gives the message.
            if (planned && held && std::is_lt(*held <=> *planned))
                continue;
            return QStringLiteral("The postponed installation of %1 %2 is dropped: %1 %3 is installed now.")
                .arg(request.packageName, request.planned->version, installed->version);
        }
    }
    return std::nullopt;
}

bool isRemovableUnpackedDir(const QString& unpackedDir, const QString& packageFile, const QString& installDir)
{
    // Requiring absolute paths that cleanPath leaves unchanged keeps ".." segments and relative
    // paths out, so the comparisons below work on literal text.
    if (unpackedDir.isEmpty() || packageFile.isEmpty() || !QDir::isAbsolutePath(unpackedDir)
        || !QDir::isAbsolutePath(packageFile) || QDir::cleanPath(unpackedDir) != unpackedDir
        || QDir::cleanPath(packageFile) != packageFile)
        return false;
    // The folder must equal the exact unpack target derived from the package file; any other
    // stored folder is refused.
    if (QFileInfo(packageFile).fileName().isEmpty() || unpackedDir != step::UnpackStep::targetDirectory(packageFile))
        return false;
    const QString install = QDir::cleanPath(QDir(installDir).absolutePath());
    // The install directory is made absolute and clean, then may neither equal the folder nor lie
    // inside it. The appended '/' means that for folder /t/u, install /t/u/app is refused while
    // /t/ux is allowed.
    return install != unpackedDir && !install.startsWith(unpackedDir + QLatin1Char('/'));
}

bool liesInAKeptPackagesFolder(const QString& packageFile)
{
    // For /tmp/run1/postponed/p.pkg, folder is /tmp/run1/postponed and temporary is /tmp/run1; the
    // folder must then be one of that run's two known subfolders.
    const QString folder = QFileInfo(packageFile).path();
    const QString temporary = QFileInfo(folder).path();
    return (folder == postponedPackagesFolder(temporary) || folder == downloadFolder(temporary)) &&
           step::isTemporaryFolderOfARun(temporary);
}

void deletePostponedOperation(const registry::PackageRegistry& registry)
{
    // An empty specification deletes every row. A count other than 1 is only logged, since one
    // operation is expected.
    const int deleted = registry.postponedPkgOperationsTable().deleteRows(dovrel4::repo::GenericSpecification{});
    if (deleted != 1)
        qCWarning(lcPkg) << "Unexpected result of deleteRows for postponed operation table:" << deleted;
}

} // namespace zentor::op

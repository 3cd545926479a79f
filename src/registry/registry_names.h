#pragma once

#include <QString>

// The SQL names of the registry's tables and of the columns the registry code
// names itself. SQL text is built from these constants only.
namespace zentor::registry::table {

inline const QString registryMeta = QStringLiteral("registry_meta");
inline const QString packages = QStringLiteral("packages");
inline const QString installedInfo = QStringLiteral("installed_info");
inline const QString repositoryInfo = QStringLiteral("repository_info");
inline const QString dependencies = QStringLiteral("dependencies");
inline const QString titles = QStringLiteral("titles");
inline const QString localizedTitles = QStringLiteral("localized_titles");
inline const QString descriptions = QStringLiteral("descriptions");
inline const QString localizedDescriptions = QStringLiteral("localized_descriptions");
inline const QString files = QStringLiteral("files");
inline const QString settings = QStringLiteral("settings");
inline const QString pkgOperationHistory = QStringLiteral("pkg_operation_history");
inline const QString postponedPkgOperations = QStringLiteral("postponed_pkg_operations");
inline const QString postponedPkgToInstall = QStringLiteral("postponed_pkg_to_install");
inline const QString postponedPkgToUninstall = QStringLiteral("postponed_pkg_to_uninstall");
inline const QString repositoryPush = QStringLiteral("repository_push");
inline const QString repositoryPushPriority = QStringLiteral("repository_push_priority");
// Made by its first entry, outside the numbered schema: a registry that has it
// opens with every version of the program.
inline const QString installationJournal = QStringLiteral("installation_journal");
// Made by its first row in the same way.
inline const QString workingFiles = QStringLiteral("working_files");
// Made by its first row in the same way.
inline const QString leftFiles = QStringLiteral("left_files");
// Made by its first row in the same way.
inline const QString refusedPackageFiles = QStringLiteral("refused_package_files");

} // namespace zentor::registry::table

namespace zentor::registry::column {

inline const QString metaKey = QStringLiteral("meta_key");
inline const QString metaValue = QStringLiteral("meta_value");
inline const QString actionId = QStringLiteral("action_id");
inline const QString packageId = QStringLiteral("package_id");
inline const QString type = QStringLiteral("type");
inline const QString architecture = QStringLiteral("architecture");
inline const QString homepage = QStringLiteral("homepage");
inline const QString license = QStringLiteral("license");
inline const QString name = QStringLiteral("name");
inline const QString version = QStringLiteral("version");
inline const QString installSize = QStringLiteral("install_size");
inline const QString downloadSize = QStringLiteral("download_size");
inline const QString infoId = QStringLiteral("info_id");
inline const QString installedDate = QStringLiteral("installed_date");
inline const QString installedReason = QStringLiteral("installed_reason");
inline const QString installedSize = QStringLiteral("installed_size");
inline const QString location = QStringLiteral("location");
inline const QString size = QStringLiteral("size");
inline const QString dependencyId = QStringLiteral("dependency_id");
inline const QString dependencyName = QStringLiteral("dependency_name");
inline const QString constraintOperator = QStringLiteral("constraint_operator");
inline const QString constraintVersion = QStringLiteral("constraint_version");
inline const QString titleId = QStringLiteral("title_id");
inline const QString stringId = QStringLiteral("string_id");
inline const QString locale = QStringLiteral("locale");
inline const QString value = QStringLiteral("value");
inline const QString descriptionId = QStringLiteral("description_id");
inline const QString fileId = QStringLiteral("file_id");
inline const QString rootDirectoryKey = QStringLiteral("root_directory_key");
inline const QString subpath = QStringLiteral("subpath");
inline const QString isLink = QStringLiteral("is_link");
inline const QString key = QStringLiteral("key");
inline const QString packageName = QStringLiteral("package_name");
inline const QString priority = QStringLiteral("priority");
inline const QString entryId = QStringLiteral("entry_id");
inline const QString format = QStringLiteral("format");
inline const QString content = QStringLiteral("content");
inline const QString originIdentities = QStringLiteral("origin_identities");
inline const QString temporaryFolder = QStringLiteral("temporary_folder");
inline const QString temporaryFolderIdentity = QStringLiteral("temporary_folder_identity");
inline const QString path = QStringLiteral("path");
inline const QString emptyFolderOnly = QStringLiteral("empty_folder_only");
inline const QString cause = QStringLiteral("cause");
inline const QString fileIdentity = QStringLiteral("file_identity");
inline const QString reason = QStringLiteral("reason");
// Of "postponed_pkg_operations": the command that restarts the front end.
inline const QString restartFrontendCmd = QStringLiteral("restart_frontend_cmd");
inline const QString restartFrontendArgs = QStringLiteral("restart_frontend_args");

} // namespace zentor::registry::column

namespace zentor::registry::meta {

// Keys of the registry_meta rows.
inline const QString versionKey = QStringLiteral("version");
inline const QString architectureKey = QStringLiteral("architecture");
// The guard of a self-upgrade's new program while it answers --version
// (step/new_program_check).
inline const QString programCheckGuardKey = QStringLiteral("program_check_guard");

} // namespace zentor::registry::meta

namespace zentor::registry::packageType {

// The texts of the "type" column of "packages".
inline const QString installed = QStringLiteral("installed");
inline const QString repository = QStringLiteral("repository");

} // namespace zentor::registry::packageType

#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The rows that keep a postponed package operation until its continued run:
// one row of postponed_pkg_operations with the run's settings, and child rows
// for the prepared packages and the names to remove. Every member has an
// initializer, so that a record can name only what it sets.
namespace zentor::op {

// One row of "postponed_pkg_operations".
struct PostponedOperationRecord {
    // Assigned by the database on insert.
    int postponedId = 0;
    // The action filters as act-spec texts; empty when the run had none.
    std::optional<QString> actionsToRun{};
    std::optional<QString> actionsToSkip{};
    // 1 when all actions are skipped.
    std::optional<int> dontRunActions{};
    // The front end's restart command, its words joined with ";".
    std::optional<QString> restartFrontendCmd{};
    std::optional<int> progressMaximum{};
    std::optional<int> progress{};
    // The same words as a JSON array, exactly; empty in a row written by a
    // program that kept only the joined text.
    std::optional<QString> restartFrontendArgs{};

    bool operator==(const PostponedOperationRecord&) const = default;
};

// One row of "postponed_pkg_to_install": a package prepared for installation.
struct PostponedInstallRecord {
    int installId = 0;
    // The postponed_id of its operation row.
    int operationId = 0;
    QString packageName{};
    // The downloaded package file.
    QString archivePath{};
    // The absolute directory its payload was unpacked into.
    QString unpackedDir{};
    // What its package file must hold; empty in a row written by a program
    // that kept no plan.
    std::optional<QString> plannedVersion{};
    std::optional<QString> plannedArchitecture{};

    bool operator==(const PostponedInstallRecord&) const = default;
};

// One row of "postponed_pkg_to_uninstall": an installed package to remove.
struct PostponedUninstallRecord {
    int uninstallId = 0;
    int operationId = 0;
    QString packageName{};

    bool operator==(const PostponedUninstallRecord&) const = default;
};

// The column the child rows name their operation by.
inline const QString postponedOperationIdColumn = QStringLiteral("operation_id");

// Every member under its column, an empty optional as SQL NULL; leftOut names
// the member that is not written (the row id on insert), or is null.
QVariantMap columnMap(const PostponedOperationRecord& record, int PostponedOperationRecord::*leftOut);
QVariantMap columnMap(const PostponedInstallRecord& record, int PostponedInstallRecord::*leftOut);
QVariantMap columnMap(const PostponedUninstallRecord& record, int PostponedUninstallRecord::*leftOut);

// False for a row that lacks its id, or a child row that lacks its operation
// id or one of its texts. In the operation row a NULL, or a number column
// holding no number, gives an empty optional.
bool readRow(const dovrel4::repo::RowView& view, PostponedOperationRecord& record);
bool readRow(const dovrel4::repo::RowView& view, PostponedInstallRecord& record);
bool readRow(const dovrel4::repo::RowView& view, PostponedUninstallRecord& record);

} // namespace zentor::op

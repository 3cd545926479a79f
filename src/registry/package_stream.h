#pragma once

#include "registry/package_record_reading.h"
#include "sql/db_connection.h"
#include "sql/native_rows.h"
#include "sql/specification.h"
#include "types/package_properties.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentor::registry {

// One package's record as a stream reads it, whether it loads or not.
struct StreamedPackage : PackageRecord {
    // Every localized title and description, also one that a later text of
    // the same locale hides in the record: a search looks at all of them.
    QStringList texts;
    // The installed size of each installation record.
    std::vector<qint64> installedSizes;

    // The installed size of the record that loadInstalledPackage gives; none
    // where it gives nothing.
    std::optional<qint64> installedSize() const;
    // Whether the expression matches the name, or any title or description,
    // anywhere in the text.
    bool matches(const QRegularExpression& expression) const;
};

// The records of a set of packages, one package at a time in ascending id
// order, for a command that goes through more packages than it may hold at
// once: it holds one package's record, whatever the number of packages.
// Each of the package tables is read by a select in the order of the package
// ids, and the selects are read side by side, each as far as the package at
// hand, so that they read one state of the registry. Use it on the
// connection's thread, while the registry is open.
class PackageStream {
public:
    // Every package of the registry.
    static PackageStream every(const dovrel4::util::DbConnection& connection);
    // The packages whose "packages" rows the condition selects. The database
    // lists their ids for the reads of the other tables, which suits a
    // selection of some packages (the installed ones, or a list of ids).
    static PackageStream selected(const dovrel4::util::DbConnection& connection,
                                  const dovrel4::repo::Specification& packages);

    // The next package; none after the last, and from the first read that did
    // not run to its end on (failure() then tells).
    std::optional<StreamedPackage> next();
    // The driver's error of a read that did not run to its end: the
    // packages handed out until then are whole, but those after are missing.
    std::optional<QString> failure() const;

private:
    // The rows of one table in the order of their package ids (the first
    // column), standing on the first row not yet taken from the start.
    class PackageRows {
    public:
        PackageRows(const dovrel4::repo::Statement& statement, const dovrel4::util::DbConnection& connection);

        bool standsOnRow() const { return onRow; }
        // Passes the rows of packages before this one (the stream did not
        // select them); whether the row it stands on belongs to the package.
        bool at(int packageId);
        const dovrel4::repo::NativeRow& row() const { return cursor.row(); }
        void advance() { onRow = cursor.next(); }
        const std::optional<QString>& failure() const { return cursor.failure(); }

    private:
        dovrel4::repo::NativeCursor cursor;
        bool onRow = false;
    };

    // packages: the select of the "packages" rows; ofPackages: the where
    // clause that the other tables' selects share.
    PackageStream(const dovrel4::util::DbConnection& connection, const dovrel4::repo::Statement& packages,
                  const dovrel4::repo::Statement& ofPackages);

    // The next "packages" row that fits its record (one that does not is
    // passed with a warning); false after the last.
    bool nextPackageRow(PackageRow& row);
    // A package's rows of the titles or the descriptions, each with its
    // localized texts.
    static void takeTexts(PackageRows& rows, int packageId, int& parentRows, QMap<QString, QString>& localized,
                          QStringList& texts);
    void takeInstallations(StreamedPackage& package);

    // Declared first: the select of the packages is under way before the
    // others start, so that they all read one state of the registry.
    PackageRows packages;
    std::optional<dovrel4::repo::ColumnIndex> packageColumns;
    PackageRows dependencies;
    PackageRows titles;
    PackageRows descriptions;
    PackageRows installations;
    std::optional<dovrel4::repo::ColumnIndex> installationColumns;
    Homepages homepages;
    bool stopped = false;
};

} // namespace zentor::registry

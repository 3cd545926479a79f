/*
 * Generates a synthetic offered package list on demand, entry by entry from its index, so a list
 * of any size is written to disk without being held in memory. at() decides each entry from the
 * index alone: indices below smallCount are small packages, the next two are the common ones, and
 * the rest are "pkg-<n>" numbered from zero. writeMetadata streams every entry as repository JSON,
 * and writeSqlite3Script streams the same entries as SQL inserts, so both files describe the same
 * rows.
 */
#include "offered_list.h"

#include "repository_json.h"
#include "sqlite3_workload.h"

#include <QFile>
#include <QTextStream>

namespace zentor::bench {

namespace {

// The packages that are neither small nor "pkg-<n>".
const QStringList commonPackages{QStringLiteral("runtime"), QStringLiteral("drivers")};

// A file that cannot be opened ends the program through qFatal, so callers never go on with an
// unopened file.
void openForWriting(QFile& file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

} // namespace

// count is the whole index range of at(): a size of 10000 with 1000 small packages gives 11000
// entries.
OfferedList::OfferedList(int size, int smallCount, bool constrained)
    : count(size + smallCount), smallCount(smallCount), withConstraints(constrained)
{
    if (size < int(commonPackages.size()) + 10)
        qFatal("an offered list of %d packages is too short", size);
}

QString OfferedList::smallName(int k)
{
    return QStringLiteral("small-%1").arg(k);
}

QString OfferedList::smallFileName(int k)
{
    return smallName(k) + QStringLiteral("_1.0.0_any.zentor");
}

QString OfferedList::onePackage() const
{
    // Picks the middle of the pkg range offset by 345: for size 10000 this gives pkg-5345, whose
    // parent chain pkg-534, pkg-53, pkg-5 ends after three levels.
    return QStringLiteral("pkg-%1").arg((count - smallCount) / 2 + 345);
}

repocomm::RepositoryPackage OfferedList::at(int index) const
{
    repocomm::RepositoryPackage package;
    package.architecture = QStringLiteral("any");
    package.downloadSize = 2048;
    package.installedSize = 8192;
    // With smallCount 1000, indices 0 to 999 are small-0 to small-999, index 1000 is runtime, 1001
    // is drivers, and 1002 is pkg-0.
    if (index < smallCount) {
        package.name = smallName(index);
        package.version = QStringLiteral("1.0.0");
        package.titles = {{QStringLiteral("en"), package.name}};
        package.url = QUrl(smallFileName(index));
        return package;
    }
    index -= smallCount;
    if (index < commonPackages.size()) {
        package.name = commonPackages.at(index);
        package.version = QStringLiteral("9.0.0");
        package.titles = {{QStringLiteral("en"), package.name}};
        package.url = QUrl(package.name + QStringLiteral("_9.0.0_any.zentor"));
        return package;
    }
    // n counts from zero after the small and common entries, and also sets the version: pkg-7 is
    // 2.7.0.
    const int n = index - int(commonPackages.size());
    package.name = QStringLiteral("pkg-%1").arg(n);
    package.version = QStringLiteral("2.%1.0").arg(n);
    package.titles = {{QStringLiteral("en"), package.name + QStringLiteral(" tool")},
                      {QStringLiteral("de-DE"), package.name + QStringLiteral(" Werkzeug")}};
    package.descriptions = {{QStringLiteral("en"), QStringLiteral("Does the work of ") + package.name},
                            {QStringLiteral("de-DE"), QStringLiteral("Erledigt ") + package.name}};
    // The parent n / 10 is always below n, so the dependencies form a tree with no cycle: pkg-345
    // depends on pkg-34, which depends on pkg-3, where the chain stops.
    if (n >= 10)
        package.dependencies.append({QStringLiteral("pkg-%1").arg(n / 10), types::DependencyOperator::Any, {}});
    // Both variants give the same three dependency names; only the operators and versions differ,
    // so the row counts and joins are equal between them.
    if (withConstraints) {
        package.dependencies.append({QStringLiteral("runtime"), types::DependencyOperator::GreaterOrEqual,
                                     QStringLiteral("1.2")});
        package.dependencies.append({QStringLiteral("drivers"), types::DependencyOperator::Less, QStringLiteral("9")});
    } else {
        package.dependencies.append({QStringLiteral("runtime"), types::DependencyOperator::Any, {}});
        package.dependencies.append({QStringLiteral("drivers"), types::DependencyOperator::Any, {}});
    }
    package.url = QUrl(QStringLiteral("pool/%1_%2_any.zentor").arg(package.name, package.version));
    return package;
}

void OfferedList::writeMetadata(const QString& path) const
{
    QFile file(path);
    openForWriting(file);
    test::RepositoryJsonWriter writer(file);
    for (int index = 0; index < count; ++index)
        writer.add(at(index));
    writer.finish(std::nullopt);
}

void OfferedList::writeSqlite3Script(const QString& path, bool replacing) const
{
    QFile file(path);
    openForWriting(file);
    QTextStream out(&file);
    out << "PRAGMA foreign_keys = ON;\nBEGIN;\n";
    // The deletes sit inside the same transaction as the inserts, so a replacement commits as one
    // change.
    if (replacing)
        out << deleteStaleScript();
    for (int index = 0; index < count; ++index)
        writeRegisterStatements(out, at(index));
    out << "COMMIT;\n";
}

} // namespace zentor::bench

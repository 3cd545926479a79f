/*
 * Builds package lists over packages held in memory (HeldPackages) or over any given source, and
 * compares two lists package by package. Every constructor except the source one ends in
 * HeldPackages, so a default list holds an empty vector.
 */
#include "repocomm/package_list.h"

#include <utility>

namespace zentor::repocomm {

namespace {

class HeldPackages : public PackageList::Source {
public:
    explicit HeldPackages(QVector<RepositoryPackage> packages) : packages(std::move(packages)) {}

    qsizetype size() const override { return packages.size(); }
    QStringView name(qsizetype index) const override { return packages.at(int(index)).name; }
    QStringView version(qsizetype index) const override { return packages.at(int(index)).version; }
    QStringView architecture(qsizetype index) const override { return packages.at(int(index)).architecture; }
    // Reading a held package cannot fail; it returns a copy of the stored package.
    std::expected<RepositoryPackage, Error> read(qsizetype index) const override { return packages.at(int(index)); }

private:
    const QVector<RepositoryPackage> packages;
};

} // namespace

PackageList::PackageList() : PackageList(QVector<RepositoryPackage>{}) {}

PackageList::PackageList(QVector<RepositoryPackage> packages)
    : source(std::make_shared<HeldPackages>(std::move(packages)))
{
}

PackageList::PackageList(std::initializer_list<RepositoryPackage> packages)
    : PackageList(QVector<RepositoryPackage>(packages))
{
}

PackageList::PackageList(std::shared_ptr<const Source> source) : source(std::move(source)) {}

bool operator==(const PackageList& left, const PackageList& right)
{
    if (left.size() != right.size())
        return false;
    for (qsizetype index = 0; index < left.size(); ++index) {
        // The std::expected results are compared, so a package read on one side and an error on
        // the other count as different.
        if (left.at(index) != right.at(index))
            return false;
    }
    return true;
}

} // namespace zentor::repocomm

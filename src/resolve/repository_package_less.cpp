#include "resolve/repository_package_less.h"

#include <QVersionNumber>

namespace zentor::resolve {

namespace {

struct VersionKey {
    QVersionNumber number;
    int suffixIndex = 0;
    QStringView suffix;
};

VersionKey versionKey(QStringView version)
{
    VersionKey key;
    key.number = QVersionNumber::fromString(version, &key.suffixIndex);
    key.suffix = version.mid(key.suffixIndex);
    return key;
}

int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

bool RepositoryPackageLess::operator()(const repocomm::RepositoryPackage& a,
                                       const repocomm::RepositoryPackage& b) const
{
    return compareRepositoryPackages({a.name, a.version, a.architecture}, {b.name, b.version, b.architecture}) < 0;
}

int compareRepositoryPackages(const RepositoryOrderFields& a, const RepositoryOrderFields& b)
{
    if (const int order = a.name.compare(b.name); order != 0)
        return sign(order);
    const VersionKey left = versionKey(a.version);
    const VersionKey right = versionKey(b.version);
    if (const int order = QVersionNumber::compare(left.number, right.number); order != 0)
        return sign(order);
    if (left.suffixIndex != right.suffixIndex)
        return left.suffixIndex < right.suffixIndex ? -1 : 1;
    if (const int order = left.suffix.compare(right.suffix); order != 0)
        return sign(order);
    return sign(a.architecture.compare(b.architecture));
}

} // namespace zentor::resolve

#include "resolve/repository_package_less.h"

#include <QVersionNumber>

namespace zentor::resolve {

namespace {

struct VersionKey {
    QVersionNumber number;
    int suffixIndex = 0;
    QStringView suffix;
};

VersionKey versionKey(const QString& version)
{
    VersionKey key;
    key.number = QVersionNumber::fromString(version, &key.suffixIndex);
    key.suffix = QStringView(version).mid(key.suffixIndex);
    return key;
}

} // namespace

bool RepositoryPackageLess::operator()(const repocomm::RepositoryPackage& a,
                                       const repocomm::RepositoryPackage& b) const
{
    if (a.name != b.name)
        return a.name < b.name;
    const VersionKey left = versionKey(a.version);
    const VersionKey right = versionKey(b.version);
    if (const int order = QVersionNumber::compare(left.number, right.number); order != 0)
        return order < 0;
    if (left.suffixIndex != right.suffixIndex)
        return left.suffixIndex < right.suffixIndex;
    if (const int order = left.suffix.compare(right.suffix); order != 0)
        return order < 0;
    return a.architecture < b.architecture;
}

} // namespace zentor::resolve

#pragma once

#include <QString>
#include <QVector>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// The recorded links of the installed version of the package manager, read
// before they are removed to make room for a new version, so that they can be
// put back when the new version does not get installed: without them the
// installed version cannot be started where it always was.
class InstalledLinks {
public:
    // The links of the one installed version of the own package, with their
    // stored targets; none when there is not exactly one such version.
    static InstalledLinks read(const registry::PackageRegistry& registry, const QString& installDir);

    // Makes again every link that is missing now; true when all are in place.
    bool restore() const;

private:
    struct Link {
        QString path;
        QString target;
    };

    QVector<Link> links;
};

} // namespace zentor::op

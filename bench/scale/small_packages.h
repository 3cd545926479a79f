#pragma once

#include <QString>

namespace zentor::bench {

// The small packages that the install cases install, "small-<k>" 1.0.0 with
// one file of about a kilobyte, each twice in one folder: as the package file
// "small-<k>_1.0.0_any.zentor" signed with the build's development key, and
// as the Debian package "small-<k>_1.0.0_all.deb" of the same file. Files
// already in the folder are kept, so that runs can share the folder.
class SmallPackages {
public:
    SmallPackages(const QString& folder, int count);

    QString zentorFile(int k) const;
    QString debFile(int k) const;

private:
    QString folder;
};

} // namespace zentor::bench

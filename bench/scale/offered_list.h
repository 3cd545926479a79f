#pragma once

#include "types/repository_package.h"

#include <QString>

namespace zentor::bench {

// An offered list of a given size and the small packages besides, made
// package by package so that a million of them are never held at once:
//   "small-<k>" 1.0.0 for k below smallCount: no dependencies, a real
//     package file "small-<k>_1.0.0_any.zentor" beside the metadata;
//   "runtime" and "drivers": no dependencies;
//   "pkg-<n>" for the rest of the size: two titles, two descriptions, and three
//     dependencies: "pkg-<n / 10>" (from n = 10 on, so that the packages form
//     a tree whose walks are a few levels deep), "runtime" and "drivers",
//     the last two with version constraints (>= 1.2, < 9) when constrained.
class OfferedList {
public:
    OfferedList(int size, int smallCount, bool constrained);

    // The size and the small packages.
    int size() const { return count; }
    bool constrained() const { return withConstraints; }
    repocomm::RepositoryPackage at(int index) const;
    // A "pkg-<n>" from the middle of the list, whose walk is a few levels deep.
    QString onePackage() const;

    // Writes the list as "zentor-metadata.json"; fatal when it cannot.
    void writeMetadata(const QString& path) const;
    // Writes the statements that register the list for the sqlite3 tool, in
    // one transaction, with the stale packages deleted first when replacing.
    void writeSqlite3Script(const QString& path, bool replacing) const;

    static QString smallName(int k);
    // The package file's name, relative to the metadata.
    static QString smallFileName(int k);

private:
    int count;
    int smallCount;
    bool withConstraints;
};

} // namespace zentor::bench

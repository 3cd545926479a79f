#pragma once

#include "repocomm/error.h"
#include "repocomm/json_stream_reader.h"
#include "types/repository_package.h"

#include <QUrl>

#include <expected>

namespace zentor::repocomm {

// How much of a package object to convert.
enum class PackageDetail {
    // The name, version and architecture, which order the merged list, and
    // the package file's location; the rest is read past (checked as JSON,
    // not converted).
    Ordering,
    Whole,
};

// A package of a list and its file's location as the list writes it (its
// "filename"), which the reader resolves against the list's folder
// (packageUrl) once it keeps the package.
struct ListedPackage {
    RepositoryPackage package;
    QString location;
};

// Converts the package object whose first token the reader has just given
// (an element of "packages") into a package, reading to its last token:
// wrong or missing values give the defaults, a value that is no object
// gives a package of defaults. Fails on a fault of the JSON text.
std::expected<ListedPackage, Error> readPackage(JsonStreamReader& reader, PackageDetail detail);

// The error of a fault in the JSON text.
Error jsonError(const JsonStreamReader& reader);

} // namespace zentor::repocomm

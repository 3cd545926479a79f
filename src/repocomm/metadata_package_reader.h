#pragma once

#include "repocomm/error.h"
#include "repocomm/json_stream_reader.h"
#include "repocomm/package_location.h"
#include "types/repository_package.h"

#include <QUrl>

#include <expected>

namespace zentor::repocomm {

// How much of a package object to convert.
enum class PackageDetail {
    // The name, version and architecture, which order the merged list, and
    // the check of the package file's location; the rest is read past
    // (checked as JSON, not converted).
    Ordering,
    Whole,
};

// Converts the package object whose first token the reader has just given
// (an element of "packages") into a package, reading to its last token:
// wrong or missing values give the defaults, a value that is no object
// gives a package of defaults. The location of the package file is the
// "filename" resolved against the list's folder (packageUrl). Fails on a
// fault of the JSON text and on a location that packageUrl refuses.
std::expected<RepositoryPackage, Error> readPackage(JsonStreamReader& reader, const ListFolder& folder,
                                                    PackageDetail detail);

// The error of a fault in the JSON text.
Error jsonError(const JsonStreamReader& reader);

} // namespace zentor::repocomm

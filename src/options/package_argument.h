#pragma once

#include "types/names.h"

#include <QString>
#include <QUrl>

#include <expected>
#include <variant>

namespace zentor::options {

// One package argument of download or install: a name to look up in the
// repositories, or the location of a package file.
using PackageArgument = std::variant<PackageName, QUrl>;

// An argument that starts with a lower-case scheme and a colon (which also
// covers a lower-case drive letter) or with "/" is a URL; anything else is a
// package name, unchanged. The error is the message for an invalid URL.
std::expected<PackageArgument, QString> parsePackageArgument(const QString& argument);

} // namespace zentor::options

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
// covers a lower-case drive letter) or with "/" is a URL, read as every URL
// from outside is (util::readPlainUrl); anything else is a package name. The
// error is the message for a text that is no URL as typed, also for one
// whose login a reader may take for part of its address, which every text of
// the URL would show. A package name holds no ":", "/" or "@", so an
// argument with a login names no package: it is kept with its login hidden
// (as the URL log function shows it), and the run's messages, log lines and
// history row show no password.
std::expected<PackageArgument, QString> parsePackageArgument(const QString& argument);

// The argument as the run shows and records it: as typed, its login hidden.
QString packageArgumentText(const QString& argument);

} // namespace zentor::options

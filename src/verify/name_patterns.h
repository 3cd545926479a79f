#pragma once

#include "types/dependency_operator.h"

#include <QFileInfo>
#include <QString>

#include <optional>

namespace pkgverify {

// Pattern texts of the verifier. Name and version patterns are the same texts
// the meta/package parser checks with.
namespace patterns {
extern const QString packageExtension;
extern const QString name;
extern const QString version;
extern const QString architecture;
extern const QString fileName;
extern const QString linkName;
extern const QString payloadStructure;
} // namespace patterns

// Whole-text match of a classic Qt pattern (case-sensitive). The pattern is
// compiled for this call only, so nothing mutable is shared between threads.
bool matchesExactly(const QString& text, const QString& pattern);

bool isValidName(const QString& name);
bool isValidArchitecture(const QString& architecture);
// Whether a package may carry the version: the rule of the package check as a
// whole, which every version read from elsewhere (a repository's list, the
// registry) is judged by too, so that what is offered is what installs. The
// text must match the version pattern of meta/package (numbers, and after
// "-" digits, lower-case letters and dots: no "+", no upper case) and be a
// semantic version (three numbers without leading zeros, no empty or
// zero-led numeric pre-release identifier): 1.2 matches the pattern but is no
// semantic version, 1.0.0+b1 is one but does not match.
bool isValidVersion(const QString& version);

// The package file name convention "<name>_<version>_<architecture>.zentor".
bool hasValidFileName(const QString& path);
std::optional<QString> fileNamePackageName(const QFileInfo& file);
std::optional<QString> fileNameVersion(const QFileInfo& file);
std::optional<QString> fileNameArchitecture(const QFileInfo& file);
// A symbolic link to a package is named "<name>.zentor".
std::optional<QString> symlinkPackageName(const QFileInfo& file);

// Compares two version texts as semantic versions; no value when either does
// not parse.
std::optional<bool> compareVersions(const QString& lhs, zentor::types::DependencyOperator op, const QString& rhs);

} // namespace pkgverify

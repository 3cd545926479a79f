#pragma once

#include "resolve/calculate_step.h"
#include "types/names.h"

#include <QString>
#include <QUrl>
#include <QVector>

#include <expected>
#include <optional>

// What the calculations know about one package name: as installed and as
// offered by the repositories.
namespace zentor::step::calc_impl {

struct InstalledPart {
    QString version;
    // In declared order; version constraints are not looked at.
    QVector<PackageName> dependencies;
    qint64 installedSize = 0;
};

// The newest offered version of the name.
struct RepositoryPart {
    QString version;
    QVector<PackageName> dependencies;
    // -1 where the stored package carries no such size.
    qint64 downloadSize = -1;
    qint64 installSize = -1;
    // Where its package file is downloaded from.
    QUrl url;
    QString architecture;
};

// Both parts absent: the name is unknown, which is an answer, not an error.
struct PackageRequestInfo {
    std::optional<InstalledPart> installed;
    std::optional<RepositoryPart> repository;
};

using PackageInfoResult = std::expected<PackageRequestInfo, CalculateStep::Error>;
using DependentsResult = std::expected<QVector<PackageName>, CalculateStep::Error>;

// The questions the calculations ask of the registry.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual PackageInfoResult getPackageInfo(const PackageName& name) = 0;
    // Every installed package that names this one as a dependency in its
    // own record (not in an offered version's). Only the removal asks.
    virtual DependentsResult getDependents(const PackageName& name) = 0;
};

} // namespace zentor::step::calc_impl

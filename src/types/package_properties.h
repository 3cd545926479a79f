#pragma once

#include "types/dependency_operator.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <optional>

namespace zentor::types {

// One package that another one needs, optionally with a version constraint.
struct PackageDependency {
    QString name{};
    DependencyOperator op = DependencyOperator::Any;
    // Empty (not null) when op is Any.
    QString version = QStringLiteral("");

    bool operator==(const PackageDependency&) const = default;
};

// The description of one package: the contents of its meta/package file, and
// the first part of what a repository says about a package it offers.
struct PackageProperties {
    // Locale name ("en", "en-US", "de-DE" ...) to text.
    QMap<QString, QString> descriptions{};
    QMap<QString, QString> titles{};
    // "any", or a system, a build kind and a processor joined by "-".
    QString architecture{};
    QString license{};
    QString name{};
    QString provides{};
    QString version{};
    QUrl homepage{};
    QVector<PackageDependency> dependencies{};
    // "Name <address>", one per maintainer, in file order.
    QStringList maintainers{};
    // Only repository metadata knows the size of the package file.
    std::optional<quint64> downloadSize{};
    std::optional<quint64> installedSize{};

    bool operator==(const PackageProperties&) const = default;
};

} // namespace zentor::types

Q_DECLARE_METATYPE(zentor::types::PackageProperties)

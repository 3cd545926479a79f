#pragma once

#include "resolve/package_request_info.h"

#include <QHash>
#include <QSet>

#include <functional>

// Pieces the calculations share: name sets, their closures and the walk.
namespace zentor::step::calc_impl {

using NameSet = QSet<PackageName>;
using NameGraph = QHash<PackageName, NameSet>;

// The names to walk on to from one visited name, or an error that ends the walk.
using VisitFunction =
    std::function<std::expected<QVector<PackageName>, CalculateStep::Error>(const PackageName&,
                                                                            const PackageRequestInfo&)>;

// Breadth-first from the names in their order: each name is asked of the
// handler once and then visited. A handler or visit error ends the walk with it.
std::optional<CalculateStep::Error> walkNames(RequestHandler& handler, const QVector<PackageName>& names,
                                              const VisitFunction& visit);

// Every name reachable from start through the edges, start itself left out;
// cycles end because a name is taken once.
NameSet reachableNames(const NameGraph& edges, const PackageName& start);

// In the set's order, which is no defined order.
QVector<PackageName> toList(const NameSet& names);

} // namespace zentor::step::calc_impl

/*
 * Graph helpers for the calculations. walkNames goes breadth-first and asks the handler about each
 * name once, letting a visitor choose the next names. reachableNames takes the closure of one name
 * over a graph, and toList turns a set into a list.
 */
#include "resolve/calculation_walk.h"

#include <QQueue>

namespace zentor::step::calc_impl {

std::optional<CalculateStep::Error> walkNames(RequestHandler& handler, const QVector<PackageName>& names,
                                              const VisitFunction& visit)
{
    QQueue<PackageName> queue;
    for (const PackageName& name : names)
        queue.enqueue(name);
    NameSet visited;
    while (!queue.isEmpty()) {
        const PackageName name = queue.dequeue();
        // Names may be enqueued again freely; repeats are skipped on dequeue, so a cycle such as a
        // -> b -> a ends.
        if (visited.contains(name))
            continue;
        visited.insert(name);
        const PackageInfoResult info = handler.getPackageInfo(name);
        if (!info)
            return info.error();
        // The visitor runs only after a successful lookup, and its first error stops the walk with
        // no further names visited.
        const std::expected<QVector<PackageName>, CalculateStep::Error> next = visit(name, *info);
        if (!next)
            return next.error();
        for (const PackageName& following : *next)
            queue.enqueue(following);
    }
    return std::nullopt;
}

NameSet reachableNames(const NameGraph& edges, const PackageName& start)
{
    NameSet reached;
    QQueue<PackageName> pending;
    pending.enqueue(start);
    while (!pending.isEmpty()) {
        const PackageName name = pending.dequeue();
        for (const PackageName& next : edges.value(name)) {
            // start is left out even when a cycle leads back to it; for example, a -> b -> a from
            // a gives {b}.
            if (next == start || reached.contains(next))
                continue;
            reached.insert(next);
            pending.enqueue(next);
        }
    }
    return reached;
}

QVector<PackageName> toList(const NameSet& names)
{
    return QVector<PackageName>(names.cbegin(), names.cend());
}

} // namespace zentor::step::calc_impl

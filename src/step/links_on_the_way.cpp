/*
 * Answers which folder on the way from a root to a path below it is a symbolic link.
 * platform::stepsBelow splits the path and platform::firstLinkOnTheWay walks it. Each answer,
 * failure included, is kept by root and folder, so later paths in that folder need no walk.
 */
#include "step/links_on_the_way.h"

#include "platform/folder_walk.h"
#include "platform/system_error.h"

#include <QFile>
#include <QStringList>

namespace zentor::step {

LinksOnTheWay::Answer LinksOnTheWay::linkAbove(const QDir& root, const QString& subpath)
{
    const qsizetype folderEnd = subpath.lastIndexOf(QLatin1Char('/'));
    // A subpath with no slash lies directly in the root, so no folder stands on the way.
    if (folderEnd < 0)
        return std::nullopt;
    const QString rootPath = root.absolutePath();
    const QString folder = subpath.left(folderEnd);
    const QString key = rootPath + QLatin1Char('\n') + folder;
    if (const auto known = answers.constFind(key); known != answers.cend())
        return *known;

    const auto answer = [&]() -> Answer {
        const auto failure = [](const platform::WalkFailure& walk) {
            return std::unexpected(QStringLiteral("\"%1\" cannot be looked at (%2)")
                                       .arg(QDir::toNativeSeparators(walk.path),
                                            platform::systemErrorText(walk.code)));
        };
        // The steps of the entry: every one but the last is a folder on the way.
        const std::expected<platform::PathSteps, platform::WalkFailure> steps =
            platform::stepsBelow(rootPath, folder + QStringLiteral("/entry"));
        if (!steps)
            return failure(steps.error());
        const std::expected<std::optional<qsizetype>, platform::WalkFailure> found =
            platform::firstLinkOnTheWay(rootPath, *steps);
        if (!found)
            return failure(found.error());
        if (!*found)
            return std::nullopt;
        QStringList names;
        // The link's subpath is the first **found steps joined; for example, 2 over steps a, b,
        // entry gives "a/b".
        for (qsizetype step = 0; step < **found; ++step)
            names << QFile::decodeName(steps->at(step));
        const QString linkSubpath = names.join(QLatin1Char('/'));
        return Link{root.absoluteFilePath(linkSubpath), linkSubpath};
    }();
    // Failures are cached too, so a folder that could not be looked at is reported again without
    // another walk.
    answers.insert(key, answer);
    return answer;
}

} // namespace zentor::step

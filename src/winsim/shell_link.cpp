/*
 * Writes and reads a shell link as a marker line, then one "key=value" line for each of the four
 * fields in fixed order, each line ending in a newline. readShellLink accepts only that exact
 * shape, so a link written by writeShellLink reads back equal.
 */
#include "winsim/shell_link.h"

#include "winsim/store_file.h"

#include <QStringList>
#include <cerrno>

namespace zentor::winsim {

namespace {

const QString marker = QStringLiteral("[zentor shell link 1]");
const QString targetKey = QStringLiteral("target");
const QString workingDirectoryKey = QStringLiteral("working-directory");
const QString iconKey = QStringLiteral("icon");
const QString iconIndexKey = QStringLiteral("icon-index");

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

std::expected<void, int> writeShellLink(const QString& path, const ShellLink& link)
{
    if (holdsLineBreak(link.target) || holdsLineBreak(link.workingDirectory) || holdsLineBreak(link.iconPath))
        return std::unexpected(EINVAL);
    const QStringList lines{
        marker,
        targetKey + QLatin1Char('=') + link.target,
        workingDirectoryKey + QLatin1Char('=') + link.workingDirectory,
        iconKey + QLatin1Char('=') + link.iconPath,
        iconIndexKey + QLatin1Char('=') + QString::number(link.iconIndex),
    };
    return writeStoreFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

std::expected<ShellLink, ShellLinkError> readShellLink(const QString& path)
{
    const auto contents = readStoreFile(path);
    if (!contents)
        return std::unexpected(ShellLinkError::Unreadable);
    if (!*contents)
        return std::unexpected(ShellLinkError::Missing);

    QStringList lines = QString::fromUtf8(**contents).split(QLatin1Char('\n'));
    // Five newline-ended lines split into six pieces, the last one empty; the marker is taken from
    // the front and the empty piece from the back, leaving the four field lines.
    if (lines.size() != 6 || lines.takeFirst() != marker || !lines.takeLast().isEmpty())
        return std::unexpected(ShellLinkError::NotALink);
    const QStringList keys{targetKey, workingDirectoryKey, iconKey, iconIndexKey};
    QStringList values;
    for (int at = 0; at < keys.size(); ++at) {
        const QString prefix = keys[at] + QLatin1Char('=');
        if (!lines[at].startsWith(prefix))
            return std::unexpected(ShellLinkError::NotALink);
        // Only the key prefix is removed, so a value may itself hold "=".
        values << lines[at].mid(prefix.size());
    }
    bool isNumber = false;
    // The icon index must be a whole number in int range; "1x" or an empty value is refused.
    const int iconIndex = values[3].toInt(&isNumber);
    if (!isNumber)
        return std::unexpected(ShellLinkError::NotALink);
    return ShellLink{values[0], values[1], values[2], iconIndex};
}

} // namespace zentor::winsim

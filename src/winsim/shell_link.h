#pragma once

#include <QString>
#include <expected>

namespace zentor::winsim {

// A shell link (".lnk") of the simulated machine: a small text file whose
// first line marks it as a link, followed by one "key=value" line per field.
struct ShellLink {
    QString target;
    QString workingDirectory;
    QString iconPath; // empty: the target's own icon
    int iconIndex = 0;

    bool operator==(const ShellLink&) const = default;
};

// What reading a link found instead of one.
enum class ShellLinkError {
    Missing, // no file
    Unreadable,
    NotALink, // a file without the link's first line, or with broken fields
};

// Writes the link file in one step, replacing any file of that name; its
// folder must exist. EINVAL for a field with a line break, which the format
// cannot hold.
std::expected<void, int> writeShellLink(const QString& path, const ShellLink& link);

std::expected<ShellLink, ShellLinkError> readShellLink(const QString& path);

} // namespace zentor::winsim

#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace zentor::platform {

// Files that hold secrets: only the user who runs the program may read or
// change them. Nothing at the path is taken at its word unless it is a
// regular file of that user; the texts of refusals name the path and why.

struct OwnerOnlyContent {
    // None when there is no file.
    std::optional<QByteArray> bytes;
    // The file was ours but others could read or change it; it has been
    // made owner-only (0600) before it was read.
    bool narrowed = false;
};

// Refuses a link, anything but a regular file, and a file of another user.
std::expected<OwnerOnlyContent, QString> readOwnerOnlyFile(const QString& path);

// Replaces the file in one step by one of mode 0600 that holds the bytes:
// they are written to a new file beside it (made owner-only from the start,
// never through a link; named and locked as the program's temporaries are,
// so that removeUnfinishedReplacements finds what a killed writer left, and
// nothing else) and made durable before it takes the name. Refuses, changing
// nothing, when what stands at the path is a link, not a regular file or
// another user's.
std::expected<void, QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes);

} // namespace zentor::platform

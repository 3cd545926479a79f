#pragma once

#include <QString>

#include <optional>

namespace zentor::step {

// A size as the user reads it: "512 bytes", "3.00 GiB".
QString sizeText(qint64 bytes);

// Why the file system holding the folder cannot take that many bytes more:
// "Not enough space in "<folder>": the package needs 3.00 GiB, 1.00 GiB are
// free". Nothing when it can, or when its free space cannot be told.
std::optional<QString> notEnoughSpace(const QString& folder, qint64 needed);

// What a run that failed says when the file system holding the folder is
// full (less than a mebibyte left, too little for the registry's own
// journal): "No space left on device in "<folder>" (12.0 KiB free)". A
// write there that failed, the registry's included, failed for that.
std::optional<QString> noSpaceLeft(const QString& folder);

} // namespace zentor::step

/*
 * Builds the user-facing messages about a folder's file system lacking room, with sizes in IEC
 * units. Both checks ask platform::availableSpace and give nothing when it fails.
 */
#include "step/free_space.h"

#include "platform/disk_space.h"

#include <QDir>
#include <QLocale>

namespace zentor::step {

namespace {

// Below this many free bytes (one mebibyte) the file system counts as full.
constexpr qint64 fullBelow = 1024 * 1024;

} // namespace

QString sizeText(qint64 bytes)
{
    // The C locale keeps the text the same whatever the user's locale is.
    return QLocale::c().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

std::optional<QString> notEnoughSpace(const QString& folder, qint64 needed)
{
    const std::expected<qint64, int> available = platform::availableSpace(folder);
    // A need equal to the free space still fits: needing 100 bytes with 100 free gives nothing.
    if (!available || needed <= *available)
        return std::nullopt;
    return QStringLiteral("Not enough space in \"%1\": the package needs %2, %3 are free")
        .arg(QDir::toNativeSeparators(folder), sizeText(needed), sizeText(*available));
}

std::optional<QString> noSpaceLeft(const QString& folder)
{
    const std::expected<qint64, int> available = platform::availableSpace(folder);
    if (!available || *available >= fullBelow)
        return std::nullopt;
    return QStringLiteral("No space left on device in \"%1\" (%2 free)")
        .arg(QDir::toNativeSeparators(folder), sizeText(*available));
}

} // namespace zentor::step

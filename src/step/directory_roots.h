#pragma once

#include "winsim/known_folder.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace zentor::step {

// The folders that directory keys name for one installation directory, each
// looked up once however many files name it: finding the device-metadata
// store touches the disk. A run that moves files there makes that store when
// it is missing; a judgement takes it as found and makes nothing.
class DirectoryRoots {
public:
    DirectoryRoots(const QString& installDir, const QLoggingCategory& category, winsim::FolderLookUp lookUp);

    // No value for an unknown key or a folder that cannot be found (logged
    // once, in the category).
    std::optional<QDir> of(const QString& directoryKey);

private:
    QDir installDir;
    const QLoggingCategory& category;
    winsim::FolderLookUp lookUp;
    QHash<QString, std::optional<QDir>> roots;
};

} // namespace zentor::step

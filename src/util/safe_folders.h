#pragma once

#include <QString>
#include <expected>

namespace zentor::util {

// The folders a command works in, as a refusal names them.
enum class WorkingFolder { Installation, Temporary, Download };

// Where the folder lies on disk, for every later use of it in this run,
// provided that no user but root and the one this process runs as can change
// where its path leads (see platform::resolveFolderChangeableOnlyBy).
// Otherwise the refusal, naming the folder as given and the entry that fails:
// "The temporary directory "/tmp/x" is not safe: "/tmp/x" is a link that user
// 65534 can change, aborting."
std::expected<QString, QString> resolveSafeFolder(WorkingFolder folder, const QString& path);

// Makes what does not exist yet of a folder that resolveSafeFolder gave (mode
// 0755) and judges it again; a failure is the refusal in the same words.
std::expected<void, QString> makeSafeFolder(WorkingFolder folder, const QString& resolvedPath);

} // namespace zentor::util

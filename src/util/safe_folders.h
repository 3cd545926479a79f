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
//
// A temporary directory, which a run makes where it is missing, is refused
// as well where something that is no folder stands at its path or on the
// way to it, naming that entry: "The temporary directory "/srv/afile/tmp"
// cannot be used: "/srv/afile" is not a folder, aborting." This is the cause
// for every user; a later judgement of who may write where would name the
// folder above it instead.
std::expected<QString, QString> resolveSafeFolder(WorkingFolder folder, const QString& path);

// Makes what does not exist yet of a folder that resolveSafeFolder gave (mode
// 0755) and judges it again; a failure is the refusal in the same words.
std::expected<void, QString> makeSafeFolder(WorkingFolder folder, const QString& resolvedPath);

} // namespace zentor::util

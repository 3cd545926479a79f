#pragma once

#include <QString>
#include <QUrl>
#include <QVector>

#include <expected>
#include <optional>

namespace zentor::repocomm {

// The folders of this machine that a run reads package files and lists
// from, and nothing else: the folder of each file repository (the path of
// its URL up to the last "/", where its list lies) and of each package file
// given by its URL. A file URL is read only from below the innermost of them
// that holds it, never through a link that leads out of that folder, so
// that a list, or a link put in a repository's folder, cannot make a run
// copy another file of the machine; a file below none is not read. A
// repository's folder is the one its URL names, as written: "..", if any,
// is taken as the system takes it, for its list and its packages alike.
// Anyone may own the folders, but a file below one is read only where its
// owner could read it (platform::openRegularFileBelow), a link on the way
// to one is followed only where nobody else could have put it there, and
// each folder
// is opened once, as it is added, and read by that descriptor for the rest
// of the run: whatever someone puts in its place meanwhile, the run reads
// from the folder it opened.

// Each file URL's folder becomes one that the run reads from, opened now;
// other URLs are passed over. The run's set-up adds them before anything is
// fetched.
void addLocalFolders(const QVector<QUrl>& urls);

// A file as it is read: its folder, a local path that ends with "/", the
// file's path below it, and the folder's descriptor (or why the folder is
// not read: "\"/srv/repo\" is a link that user 65534 can change").
struct FileBelowFolder {
    QString folder;
    QString path;
    std::expected<int, QString> opened;
};

// Where the file URL's file is read from: below the innermost folder that
// holds it; none when no folder does.
std::optional<FileBelowFolder> localFolderHolding(const QUrl& fileUrl);

} // namespace zentor::repocomm

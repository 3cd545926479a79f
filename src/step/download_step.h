#pragma once

#include "platform/replacement_file.h"
#include "repocomm/download_operation.h"
#include "repocomm/package_downloader.h"
#include "step/operation_step.h"
#include "types/names.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

namespace zentor::repocomm {
class Authenticator;
}

namespace zentor::step {

// Downloads package files into one directory, several at a time, on the main
// thread. Every request of a pass either starts or is answered with error()
// before download() returns; the pass ends with one finished(), from the event
// loop, once no download of the step runs any more.
//
// A file is written under its part name (partPathFor) and takes its own name
// in one rename once it is whole, so that nothing under a package file's
// name is ever part of one, and a file of that name stays as it is until
// then. A part file bears the mark of the program's temporaries
// (platform/temporary_mark) while it is written, and only its owner may
// open it until it has its own name: one that a killed run left behind is
// removed by the next download of the same file, one that another run still
// writes makes the request fail instead, naming the process that holds it,
// and any other file beside it stays, whatever its name. A marked part file
// that others may open (an earlier version's, killed as it took its name) is
// nobody's download under way, whoever holds it locked: it goes too.
//
// The local file's name is taken only when it is a plain file name as the
// system gets it (platform::isPlainFileName): a URL or a repository list
// that gives another (a NUL, a control character, "/", "." or "..") fails
// its request before anything is written.
class DownloadStep : public OperationStep {
    Q_OBJECT
public:
    enum class Error {
        NotFound = 0, // never emitted by this step
        FileError = 1,
        DownloadError = 2,
        Aborted = 3,
        Unknown = 4,
    };
    Q_ENUM(Error)

    // What the repository list says of a package file, beyond its URL.
    struct Listing {
        // The download size it announced, when it did: a file that grows
        // beyond it fails as a DownloadError.
        std::optional<quint64> size{};
        // The local file's name, one path segment; empty: the last segment
        // of the URL's path.
        QString fileName{};
    };

    // Creates the directory with its parents. The authenticator may be null;
    // otherwise it must outlive the step.
    DownloadStep(QDir downloadDir, repocomm::Authenticator* authenticator);
    // Running downloads are dropped and their part files removed.
    ~DownloadStep() override;

    // Where the download of the local file is written until it is whole: a
    // hidden name beside it, ".<name>.<16 hexadecimal digits>.part", the
    // digits drawn at random for the step, that no package file has and no
    // user chooses by chance. A name too long for that to be a name of its
    // own is cut short there, at a character's end.
    QString partPathFor(const QString& localPath) const;

    // The local file of the name's latest request, also after it has ended;
    // empty when there is none or its file could not be opened.
    QString filePath(const PackageName& name) const;
    // The local file that a request of the URL would write, before it is
    // made: the file name given, else the last segment of the URL's path;
    // empty when that is no plain file name.
    QString localPathFor(const QUrl& url, const QString& fileName) const;
    // Why the name's latest request failed, for the user: the URL with what
    // its transfer met, or the local file that could not be written. Empty
    // when it did not fail, was aborted, or there is nothing more to say.
    QString failureReason(const PackageName& name) const;

    // Cancels every running download; each then reports error(name, Aborted)
    // and the last one finished(). Emits nothing itself.
    void abort() override;
    bool isWorking() const override;

    // A request that would share a running download's name, URL or local file
    // leaves that download alone: the very same request is ignored, any other
    // gets error(name, FileError), with the download it clashes with as its
    // failure reason.
    void download(const PackageName& name, const QUrl& url, const Listing& listing);

public slots:
    // With nothing known beyond the URL.
    void download(zentor::PackageName name, QUrl url);

signals:
    void finished();
    void downloaded(zentor::PackageName name);
    void progress(zentor::PackageName name, int percent);
    void error(zentor::PackageName name, zentor::step::DownloadStep::Error code);

private slots:
    void onDownloadFinished(QUrl url);
    void onDownloadProgress(QUrl url, quint64 curr, quint64 max);

private:
    struct Entry {
        QUrl url;
        QString localPath;
        // The part file while the download runs, absent once it has ended.
        std::optional<platform::ReplacementFile> part;
        // Writes into the part file; declared after it, so that it goes first.
        std::unique_ptr<QFile> file;
    };

    // Removes what killed downloads of the entry's local file left, makes
    // its part file and opens it; why not when it cannot be.
    std::optional<QString> openPartFile(Entry& entry);
    // The downloaded file takes its name; why not when it cannot.
    std::optional<QString> putInPlace(Entry& entry);
    bool isRunning(const PackageName& name) const;
    // Why the request cannot run beside the running downloads, the one whose
    // name, URL or local file it would share named; none when it shares none.
    std::optional<QString> clashWithRunning(const PackageName& name, const QUrl& url, const QString& localPath) const;
    // A request that did not start: the pass still ends with finished().
    void refuse(const PackageName& name, Error code, const QString& reason = {});
    void endPassIfIdle();
    void endWork();

    bool working = false;
    // A request of the pass did not start; the end of the pass is announced
    // from the event loop unless a running download announces it.
    bool endPending = false;
    QDir downloadDir;
    // The random part of the step's part file names.
    QString partToken;
    std::map<PackageName, Entry> entries;
    // Of each name's latest request that failed with something to say.
    std::map<PackageName, QString> failureReasons;
    std::map<QUrl, PackageName> namesByUrl;
    std::map<QUrl, std::unique_ptr<repocomm::DownloadOperation>> operations;
    // Declared last so that it goes first: nothing may write into the entries'
    // files once they are closed.
    repocomm::PackageDownloader downloader;
};

// The percentage of a download's progress, 0 to 100, from the byte counts that
// the network layer reports; none while the total is 0 or unknown (all bits
// set). Computed on the full 64-bit counts: files of 2 GiB and more included.
std::optional<int> downloadPercent(quint64 received, quint64 total);

} // namespace zentor::step

#pragma once

#include "op/combined_progress.h"
#include "op/operation.h"
#include "repocomm/front_end_authenticator.h"
#include "types/repository_package.h"
#include "step/download_step.h"
#include "types/names.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// "download": fetches package files into the current working directory,
// installing nothing. Names are looked up among the offered packages; URLs
// are fetched as they are. The command ends once the last download has ended;
// single failures are only reported, so its result says whether downloading
// was attempted. The user may stop it (Ctrl-C, or the front end's abort):
// the running downloads then end at once with their part files removed, and
// the command fails.
class DownloadOperation : public Operation {
public:
    // The offered packages of the requested names.
    struct ResolvedNames {
        QMap<PackageName, repocomm::RepositoryPackage> found;
        // In request order.
        QVector<PackageName> unknown;
    };

    // The installation directory is not used: the registry comes by setRegistry.
    DownloadOperation(QString installDir, std::shared_ptr<io::InputOutput> io);
    ~DownloadOperation() override;

    void setRegistry(registry::PackageRegistry* registry);
    void setPackageNames(const QVector<PackageName>& names);
    void setPackageUrls(const QVector<QUrl>& urls);
    // Logins given for this run, for its downloads.
    void setLoginsForThisRun(RepositoryLogins logins);

    void exec() override;
    void abort() override;

    // Each name's offered entry that install would take (the newest version
    // that the package check accepts) gives the URL; a name without one is
    // unknown.
    static ResolvedNames resolveUrls(const registry::PackageRegistry& registry, const QVector<PackageName>& names);

    // The name under which an offered package's file is saved. The
    // repository's list is not signed and names the file: its last URL
    // segment is taken only when it is the plain name of a package file,
    // never a hidden one ("x/.bashrc") nor one that the system would read as
    // another ("notes.txt%00.zentor" as "notes.txt"); otherwise
    // "<name>_<version>_<architecture>.zentor", with any "/" of the list's
    // texts made "_", which the download step judges in turn.
    static QString localFileName(const repocomm::RepositoryPackage& package);

private:
    void startDownload(const PackageName& key, const QUrl& url, const step::DownloadStep::Listing& listing);
    void onDownloaded(const PackageName& name);
    void onDownloadError(const PackageName& name, step::DownloadStep::Error error);
    void onProgress(const PackageName& name, int percent);

    std::shared_ptr<io::InputOutput> io;
    Authenticator authenticator;
    QString installDir;
    registry::PackageRegistry* registry = nullptr;
    QVector<PackageName> packageNames;
    QVector<QUrl> packageUrls;
    // Each download a piece, by name, or by the text of a URL given as it is.
    CombinedProgress progress{100};
    QMap<QString, qsizetype> pieces;
    // The user stopped downloads that were running.
    bool aborted = false;
    // After the authenticator, so that it goes first.
    std::unique_ptr<step::DownloadStep> downloadStep;
};

} // namespace zentor::op

#pragma once

#include "op/combined_progress.h"
#include "op/dropped_packages.h"
#include "op/operation.h"
#include "repocomm/front_end_authenticator.h"
#include "repocomm/get_metadata_operation.h"
#include "repocomm/package_metadata_provider.h"
#include "repocomm/repository_metadata.h"
#include "sql/transaction_guard.h"

#include <QString>
#include <QStringView>
#include <QUrl>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// One package of the merged list: the list it comes from (its index among
// the lists merged) and its place in that list.
struct MergedPackage {
    quint32 list = 0;
    quint32 index = 0;
};

// The list of several repositories, and the push record that counts.
struct MergedLists {
    std::vector<MergedPackage> packages;
    repocomm::PushInfo push;
};

// The "update" command: fetches the metadata of every configured repository
// at once, merges the lists of those that answered, and replaces the offered
// packages of the registry (those built for its architecture) and the stored
// push list with the result. It holds the installation as the runs that
// change it do (InstallationLock), from its start until it ends: a
// reset-registry beside it would take the registry that the list goes to
// from under it.
class UpdateOperation : public Operation {
public:
    // One repository, identified by its index in the list. Its members go in
    // reverse order: the request before its provider, the provider before
    // the authenticator it uses.
    struct RepositoryEntry {
        QUrl metadataUrl;
        std::unique_ptr<Authenticator> authenticator;
        std::unique_ptr<repocomm::PackageMetadataProvider> provider;
        std::unique_ptr<repocomm::GetMetadataOperation> operation;
        // What the reading dropped as built for another architecture, which
        // the stored list counts all the same; read only with the metadata.
        std::shared_ptr<DroppedPackages> dropped;
        // Only when the request succeeded.
        std::optional<repocomm::RepositoryMetadata> metadata;
    };

    // The installation directory is the one that the run holds.
    UpdateOperation(QString installDir, const QVector<QUrl>& repositoryUrls, std::shared_ptr<io::InputOutput> io);

    void setRegistry(registry::PackageRegistry* registry) { this->registry = registry; }
    void exec() override;

private:
    void onMetadataProgress(int index, quint64 current, quint64 max);
    void onMetadataFinished(int index);
    void mergeMetadata();
    void tellRefusedOffers(const DroppedPackages& dropped);
    void storeMetadata(const MergedLists& merged, const std::vector<repocomm::RepositoryMetadata>& lists,
                       const SkippedPackages& skipped);
    // Runs inside storeMetadata's transaction. Nothing also when the stored
    // priority is higher and nothing changes; what failed otherwise.
    std::optional<QString> storePushInfo(const repocomm::PushInfo& push);
    // Every package left in the registry is an installed one; false when
    // they cannot all be read.
    bool holdsOnlyInstalledPackages() const;
    // The merged packages that this registry can hold; each package, those
    // that the readings dropped too, is counted in the progress.
    std::vector<MergedPackage> packagesForThisArchitecture(const std::vector<MergedPackage>& packages,
                                                           const std::vector<repocomm::RepositoryMetadata>& lists,
                                                           const SkippedPackages& skipped);
    void logSkipped(QStringView name, QStringView architecture) const;
    // Reads each kept package from its list and writes it, one at a time;
    // the error's text when one could not be read or written.
    std::optional<QString> registerPackages(const std::vector<MergedPackage>& kept,
                                            const std::vector<repocomm::RepositoryMetadata>& lists,
                                            const dovrel4::util::TransactionGuard& transaction);
    void failStoring(const QString& logText);
    // The list could not be stored: the front end says so with the
    // registry's words and the full disk that holds it, the log at the info
    // level; the run fails.
    void failToStore(const QString& registryWords);

    QString installDir;
    std::shared_ptr<io::InputOutput> io;
    registry::PackageRegistry* registry = nullptr;
    std::vector<RepositoryEntry> repositories;
    // The lists' transfers and readings fill the first half, one piece per
    // repository, numbered as the entries are.
    CombinedProgress listsProgress{50};
};

// Whether a package built for the architecture can go into the registry:
// "any", or exactly the registry's own architecture string.
bool isArchitectureSupported(QStringView architecture, const registry::PackageRegistry* registry);

// The list of several repositories: every package once, ordered by
// RepositoryPackageLess, where the earlier repository (and within one, the
// earlier package) wins; and the push record of the highest priority above 0
// (the earlier repository of equal ones), or priority 0 with no packages.
// The packages stay in their lists, which are read for what orders them.
MergedLists mergeRepositoryLists(const std::vector<repocomm::RepositoryMetadata>& lists);

} // namespace zentor::op

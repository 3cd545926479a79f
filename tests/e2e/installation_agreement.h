#pragma once

#include "repository_suite.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace zentor::support {

// Whether an installation directory and its registry agree, as a user would
// judge it after a run: every file of every registered package is in its
// place with that package version's own bytes (links with their targets),
// every registered package has its action rows and its dependencies, no file
// of a package lies in the installation unregistered (the temporary folder,
// the registry's own files and the given other files aside), the journal is
// empty and no history row is left open. The texts of what disagrees.
class InstallationAgreement {
public:
    explicit InstallationAgreement(QString installDir) : installDir(std::move(installDir)) {}

    // A package the repository offered, to compare registered versions with.
    void published(const PublishedPackage& package);
    // A file that no package put there, which must stay as it is.
    void usersOwn(const QString& relativePath, const QByteArray& content);
    // A folder some registered state accounts for otherwise (a retired
    // version's folder a scheduled task removes).
    void leftForLater(const QString& relativeFolder);

    QStringList disagreements() const;
    // The registered packages as "name version", sorted.
    QStringList registered() const;

private:
    QStringList registryDisagreements(QSet<QString>& registeredFiles) const;
    QStringList diskDisagreements(const QSet<QString>& registeredFiles) const;

    QString installDir;
    // By "name version".
    QMap<QString, PublishedPackage> packages;
    QMap<QString, QByteArray> ownFiles;
    QStringList laterFolders;
};

} // namespace zentor::support

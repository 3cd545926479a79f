#pragma once

#include "repository_suite.h"
#include "runner/zentor_runner.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace zentor::support {

// A repository whose metadata and files need a login, and an installation
// that a user points at it with the login in the URL. The installation and
// the runs' folders are open to other users as /opt and /usr/local/share are
// on a machine, so that the other user sees what a local user would.
class RepositoryLogin : public ::testing::Test {
protected:
    static inline const QString user = QStringLiteral("alice");
    static inline const QString password = QStringLiteral("secret");
    // Every log line of the runs is written, Qt's own included.
    static inline const QStringList allLogging{"-c", "LoggingRules=*.debug=true"};

    void SetUp() override;

    QString urlWithLogin() const;
    // The requests that carried the login, for paths that end in the text.
    int requestsWithLogin(const QString& pathEnd) const;
    QString credentialsFile() const;
    // The credentials file's bytes; empty when there is none.
    QByteArray credentialsFileContent() const;
    QString registryDump() const;
    // Every log file of the runs, one after the other.
    QString logs() const;

    // What the other user finds of the login where the runs keep their files
    // (configuration, logs, credentials), in the installation with the
    // registry's copy, which is what they may read of it (raw bytes, free
    // pages included), and in the working folder:
    // nothing, and a credentials file is closed to them. Last in a test: it
    // skips the rest where the test does not run as root.
    void expectTheLoginOutOfOtherUsersReach() const;
    // As above, for root's runs only.
    void expectNoTraceOfTheLoginForOtherUsers() const;
    void expectStoredLogin() const;
    // get-config lists the repository's URL without the login (the login
    // hidden where the stored URL still holds it).
    void expectSettingShownWithoutLogin(bool loginInTheUrl = false) const;

    PackageRepository repository;
    ZentorRunner runner;
    RepositoryInstallation installation{runner};
};

} // namespace zentor::support

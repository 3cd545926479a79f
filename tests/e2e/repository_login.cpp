#include "repository_login.h"

#include "e2e_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::support {
namespace {

// Lets other users look into the folder, as they look into /opt or
// /usr/local/share on a machine: it may be read, and every folder on the way
// to it passed.
void openToOtherUsers(const QString& folder)
{
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0) << folder.toStdString();
    for (QDir way(folder); way.cdUp() && !way.isRoot();) {
        struct stat status {};
        const QByteArray path = QFile::encodeName(way.absolutePath());
        ASSERT_EQ(::stat(path.constData(), &status), 0);
        ASSERT_EQ(::chmod(path.constData(), (status.st_mode & 07777) | S_IXOTH), 0) << path.toStdString();
    }
}

} // namespace

void RepositoryLogin::SetUp()
{
    repository.publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
    repository.publish({.name = "app", .dependencies = {"lib"}, .files = {{"InstallDirectory/app/app.txt", "app"}}});
    for (const QString& folder : {QFileInfo(runner.workingDirectory()).absolutePath(),
                                  QFileInfo(installation.installDir()).absolutePath()})
        openToOtherUsers(folder);
}

QString RepositoryLogin::urlWithLogin() const
{
    QUrl url(repository.url());
    url.setUserName(user);
    url.setPassword(password);
    return url.toString();
}

int RepositoryLogin::requestsWithLogin(const QString& pathEnd) const
{
    const QByteArray login = "Basic " + (user + ":" + password).toUtf8().toBase64();
    const QVector<test::HttpRequest> requests = repository.requests();
    return int(std::count_if(requests.cbegin(), requests.cend(), [&](const test::HttpRequest& request) {
        return request.path.endsWith(pathEnd) && request.header("authorization") == login;
    }));
}

QString RepositoryLogin::credentialsFile() const
{
    return applicationDataDirectory(runner) + "/zentor.credentials";
}

QByteArray RepositoryLogin::credentialsFileContent() const
{
    QFile file(credentialsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString RepositoryLogin::registryDump() const
{
    QProcess sqlite;
    sqlite.start("sqlite3", {"-readonly", installation.installDir() + "/zentor.registry", ".dump"});
    sqlite.waitForFinished(60000);
    return QString::fromUtf8(sqlite.readAllStandardOutput());
}

QString RepositoryLogin::logs() const
{
    const QDir folder(applicationDataDirectory(runner) + "/logs");
    QString text;
    for (const QString& name : folder.entryList({"zentor-*.log"}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        text += QString::fromUtf8(file.readAll());
    }
    return text;
}

void RepositoryLogin::expectTheLoginOutOfOtherUsersReach() const
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's reads take root";
    expectNoTraceOfTheLoginForOtherUsers();
}

void RepositoryLogin::expectNoTraceOfTheLoginForOtherUsers() const
{
    const OtherUserRun dump = runAsOtherUser(
        {"sqlite3", "-readonly", installation.installDir() + "/zentor.registry.readable", ".dump"});
    EXPECT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
    EXPECT_TRUE(dump.output.contains("repository_info")) << dump.output.toStdString();
    EXPECT_FALSE(dump.output.contains(password) || dump.output.contains(user)) << dump.output.toStdString();

    const OtherUserRun search = runAsOtherUser(
        {"grep", "-r", "-l", "-a", "-F", "-e", password, "-e", user, QFileInfo(runner.dataHome()).absolutePath(),
         installation.installDir()});
    EXPECT_EQ(search.output, QString()) << search.errors.toStdString();
    if (QFile::exists(credentialsFile())) {
        EXPECT_TRUE(search.errors.contains(credentialsFile() + ": Permission denied")) << search.errors.toStdString();
    }
    const OtherUserRun logs = runAsOtherUser({"ls", applicationDataDirectory(runner) + "/logs"});
    EXPECT_TRUE(logs.output.contains("zentor-")) << logs.errors.toStdString();
}

void RepositoryLogin::expectStoredLogin() const
{
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(credentialsFile()).constData(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(status.st_uid, ::geteuid());
    const QByteArray content = credentialsFileContent();
    EXPECT_TRUE(content.contains(password.toUtf8()) && content.contains(repository.url().toUtf8()))
        << content.toStdString();
}

void RepositoryLogin::expectSettingShownWithoutLogin(bool loginInTheUrl) const
{
    const RunResult shown = installation.run({"--format", "plain", "get-config", "RepositoryUrl"});
    EXPECT_EQ(shown.exitCode, 0);
    const QString listed =
        loginInTheUrl ? QString(repository.url()).replace("http://", "http://***@") : repository.url();
    EXPECT_TRUE(shown.standardOutput.contains("- " + listed + "\n")) << shown.standardOutput.toStdString();
    EXPECT_FALSE(shown.standardOutput.contains(password) || shown.standardOutput.contains(user));
}

} // namespace zentor::support

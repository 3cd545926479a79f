#include "message_capture.h"
#include "qt_printers.h"
#include "settings/repository_credentials.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using zentor::RepositoryCredentials;
using zentor::util::Login;

namespace {

class RepositoryCredentialsTest : public ::testing::Test {
protected:
    QString path() const { return folder.filePath("zentor.credentials"); }

    void writeRaw(const QByteArray& bytes, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    QByteArray raw() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    RepositoryCredentials credentials{path()};
};

} // namespace

// A login serves its repository's server below the repository's folder, and
// the innermost repository wins.
TEST_F(RepositoryCredentialsTest, ALoginServesTheUrlsBelowItsRepository)
{
    ASSERT_TRUE(credentials.store(QUrl("http://repo.example/varo/"), {.user = "varo", .password = "v"}));
    ASSERT_TRUE(credentials.store(QUrl("http://repo.example/varo/beta/"), {.user = "beta", .password = "b"}));
    // A URL that does not end in "/" names a file of its folder.
    ASSERT_TRUE(credentials.store(QUrl("https://tls.example:8443/shop"), {.user = "shop", .password = "s"}));

    const struct {
        const char* url;
        const char* user; // none: no login
    } cases[] = {
        {.url = "http://repo.example/varo/zentor-metadata.json", .user = "varo"},
        {.url = "http://repo.example:80/varo/pool/app_1.0_any.zentor?x=1", .user = "varo"},
        {.url = "http://REPO.example/varo/beta/zentor-metadata.json", .user = "beta"},
        {.url = "http://repo.example/varo/beta/../app.zentor", .user = "varo"},
        {.url = "http://repo.example/varo/../admin/", .user = nullptr},
        {.url = "http://repo.example/varon/", .user = nullptr},
        {.url = "http://repo.example/", .user = nullptr},
        {.url = "https://repo.example/varo/", .user = nullptr},
        {.url = "http://repo.example:8080/varo/", .user = nullptr},
        {.url = "http://mirror.example/varo/", .user = nullptr},
        {.url = "https://tls.example:8443/shopzentor-metadata.json", .user = "shop"},
        {.url = "https://tls.example/shop", .user = nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        const auto login = credentials.loginFor(QUrl(each.url));
        ASSERT_TRUE(login.has_value()) << login.error().toStdString();
        EXPECT_EQ(login->has_value() ? (*login)->user : QString(), QString(each.user ? each.user : ""));
    }
}

// One entry per repository, in a file only its owner reads: storing a login
// again replaces it, and neither a URL's login nor its query count.
TEST_F(RepositoryCredentialsTest, StoresOneLoginPerRepositoryInAnOwnerOnlyFile)
{
    ASSERT_TRUE(credentials.store(QUrl("http://old:pw@repo.example/varo/?key=1"), {.user = "alice", .password = "one"}));
    ASSERT_TRUE(credentials.store(QUrl("http://other.example/"), {.user = "bob", .password = ""}));
    ASSERT_TRUE(credentials.store(QUrl("http://repo.example/varo/"), {.user = "alice", .password = "two"}));

    EXPECT_EQ(QFile(path()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QJsonDocument document = QJsonDocument::fromJson(raw());
    EXPECT_EQ(document.object().value("repositories").toArray(),
              QJsonArray({QJsonObject{{"url", "http://other.example/"}, {"user", "bob"}, {"password", ""}},
                          QJsonObject{{"url", "http://repo.example/varo/"}, {"user", "alice"}, {"password", "two"}}}));
    const auto login = credentials.loginFor(QUrl("http://repo.example/varo/x"));
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(*login, (Login{.user = "alice", .password = "two"}));
}

// A file that cannot be used is reported, and never written over: the
// user's logins in it stay.
TEST_F(RepositoryCredentialsTest, AFileThatCannotBeUsedIsReportedAndKept)
{
    const struct {
        const char* name;
        QByteArray content;
        const char* why;
    } cases[] = {
        {.name = "not JSON", .content = "machine repo.example login alice", .why = "is not a credentials file: "},
        {.name = "no list", .content = R"({"logins": []})", .why = "is not a credentials file: it has no array"},
        {.name = "an entry without a user",
         .content = R"({"repositories": [{"url": "http://a.example/", "user": "a"}, {"url": "http://b.example/"}]})",
         .why = "is not a credentials file: entry 2 needs a URL and a user name"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        writeRaw(each.content);

        const auto login = credentials.loginFor(QUrl("http://a.example/"));
        const auto stored = credentials.store(QUrl("http://c.example/"), {.user = "c", .password = "c"});

        ASSERT_FALSE(login.has_value());
        EXPECT_TRUE(login.error().startsWith(path() + " " + each.why)) << login.error().toStdString();
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error(), login.error());
        EXPECT_EQ(raw(), each.content);
    }

    ASSERT_TRUE(QFile::remove(path()));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.filePath("planted"), path()));
    const auto stored = credentials.store(QUrl("http://c.example/"), {.user = "c", .password = "c"});
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error(), path() + " is a link");
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("planted")));
}

TEST_F(RepositoryCredentialsTest, AFileOthersCouldReadIsMadeOwnerOnlyAndSaysSo)
{
    writeRaw(R"({"repositories": [{"url": "http://a.example/", "user": "a", "password": "pw"}]})",
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const MessageCapture log;

    const auto login = credentials.loginFor(QUrl("http://a.example/x"));

    ASSERT_TRUE(login.has_value()) << login.error().toStdString();
    EXPECT_EQ(*login, (Login{.user = "a", .password = "pw"}));
    EXPECT_EQ(QFile(path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_TRUE(log.contains(path() + " could be read by other users; now only its owner can."));
}

// A login goes when the last URL that uses it goes: the one each dropped URL
// takes is forgotten unless a kept URL lies in its repository; the logins of
// other repositories stay.
TEST_F(RepositoryCredentialsTest, ForgetsTheLoginsThatNoKeptUrlUses)
{
    ASSERT_TRUE(credentials.store(QUrl("http://repo.example/varo/"), {.user = "varo", .password = "v"}));
    ASSERT_TRUE(credentials.store(QUrl("http://repo.example/varo/beta/"), {.user = "beta", .password = "b"}));
    ASSERT_TRUE(credentials.store(QUrl("http://other.example/"), {.user = "other", .password = "o"}));
    const auto userFor = [this](const char* url) {
        const auto login = credentials.loginFor(QUrl(url));
        EXPECT_TRUE(login.has_value());
        return login && *login ? (*login)->user : QString();
    };

    ASSERT_TRUE(
        credentials.forget({QUrl("http://repo.example/varo/beta/")}, {QUrl("http://repo.example/varo/beta/x/")}));
    EXPECT_EQ(userFor("http://repo.example/varo/beta/"), "beta");
    ASSERT_TRUE(credentials.forget({QUrl("http://repo.example/varo/beta/")}, {QUrl("http://repo.example/varo/")}));
    EXPECT_EQ(userFor("http://repo.example/varo/beta/"), "varo");
    ASSERT_TRUE(credentials.forget({QUrl("http://repo.example/varo/"), QUrl("http://unknown.example/")}, {}));
    EXPECT_EQ(userFor("http://repo.example/varo/"), "");
    EXPECT_EQ(userFor("http://other.example/"), "other");
    EXPECT_FALSE(raw().contains("\"v\"") || raw().contains("\"b\"")) << raw().toStdString();

    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::remove(path()) && QFile::link(elsewhere.filePath("planted"), path()));
    const auto refused = credentials.forget({QUrl("http://other.example/")}, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), path() + " is a link");
}

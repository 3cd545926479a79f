#include "message_capture.h"
#include "qt_printers.h"
#include "settings/repository_credentials.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>
#include <sys/stat.h>

using zentor::RepositoryCredentials;
using zentor::RepositoryLogin;
using zentor::StoredUrls;
using zentor::util::Login;

namespace {

// As the file names the configuration file beside it.
const QString config = QStringLiteral("zentor.config");
const QString registryA = QStringLiteral("/opt/a/zentor.registry");
const QString registryB = QStringLiteral("/opt/b/zentor.registry");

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

    // Records as a change does, under the file's lock.
    std::expected<void, QString> record(const QVector<RepositoryLogin>& logins, const QVector<StoredUrls>& uses) const
    {
        const auto lock = credentials.lock();
        EXPECT_TRUE(lock.has_value()) << lock.error().toStdString();
        return lock ? credentials.record(*lock, logins, uses) : std::unexpected(lock.error());
    }

    // A login that no place is known to use.
    std::expected<void, QString> store(const QUrl& repository, const Login& login) const
    {
        return record({{repository, login}}, {});
    }

    std::expected<void, QString> forgetWhereUnused(const QVector<StoredUrls>& stored) const
    {
        const auto lock = credentials.lock();
        EXPECT_TRUE(lock.has_value()) << lock.error().toStdString();
        return lock ? credentials.forgetWhereUnused(*lock, stored) : std::unexpected(lock.error());
    }

    QString userFor(const char* url) const
    {
        const auto login = credentials.loginFor(QUrl(url));
        EXPECT_TRUE(login.has_value()) << login.error().toStdString();
        return login && *login ? (*login)->user : QString();
    }

    QJsonArray entries() const { return QJsonDocument::fromJson(raw()).object().value("repositories").toArray(); }

    QTemporaryDir folder;
    RepositoryCredentials credentials{path()};
};

} // namespace

// A login serves its repository's server below the repository's folder, and
// the innermost repository wins.
TEST_F(RepositoryCredentialsTest, ALoginServesTheUrlsBelowItsRepository)
{
    ASSERT_TRUE(store(QUrl("http://repo.example/varo/"), {.user = "varo", .password = "v"}));
    ASSERT_TRUE(store(QUrl("http://repo.example/varo/beta/"), {.user = "beta", .password = "b"}));
    // A URL that does not end in "/" names a file of its folder.
    ASSERT_TRUE(store(QUrl("https://tls.example:8443/shop"), {.user = "shop", .password = "s"}));
    // A server's URL without a path is its root folder.
    ASSERT_TRUE(store(QUrl("http://bare.example:8080"), {.user = "bare", .password = "r"}));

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
        {.url = "http://bare.example:8080", .user = "bare"},
        {.url = "http://bare.example:8080/zentor-metadata.json", .user = "bare"},
        {.url = "http://bare.example/", .user = nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        const auto login = credentials.loginFor(QUrl(each.url));
        ASSERT_TRUE(login.has_value()) << login.error().toStdString();
        EXPECT_EQ(login->has_value() ? (*login)->user : QString(), QString(each.user ? each.user : ""));
    }
}

// One entry per repository, in a file only its owner reads: storing a login
// again replaces it in its place, and neither a URL's login nor its query
// count.
TEST_F(RepositoryCredentialsTest, StoresOneLoginPerRepositoryInAnOwnerOnlyFile)
{
    ASSERT_TRUE(store(QUrl("http://old:pw@repo.example/varo/?key=1"), {.user = "alice", .password = "one"}));
    ASSERT_TRUE(store(QUrl("http://other.example/"), {.user = "bob", .password = ""}));
    ASSERT_TRUE(store(QUrl("http://repo.example/varo/"), {.user = "alice", .password = "two"}));

    EXPECT_EQ(QFile(path()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QJsonDocument document = QJsonDocument::fromJson(raw());
    EXPECT_EQ(document.object().value("repositories").toArray(),
              QJsonArray({QJsonObject{{"url", "http://repo.example/varo/"}, {"user", "alice"}, {"password", "two"}},
                          QJsonObject{{"url", "http://other.example/"}, {"user", "bob"}, {"password", ""}}}));
    const auto login = credentials.loginFor(QUrl("http://repo.example/varo/x"));
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(*login, (Login{.user = "alice", .password = "two"}));
}

// A file that cannot be used is reported with what to do, and never written
// over: the user's logins in it stay.
TEST_F(RepositoryCredentialsTest, AFileThatCannotBeUsedIsReportedAndKept)
{
    const QString whatToDo = ". No login is taken from it or kept in it until it is mended or moved away.";
    const struct {
        const char* name;
        QByteArray content;
        const char* why;
    } cases[] = {
        {.name = "not JSON", .content = "machine repo.example login alice", .why = "is not a credentials file: "},
        {.name = "no list", .content = R"({"logins": []})", .why = "is not a credentials file: it has no array"},
        {.name = "a list that is no array",
         .content = R"({"repositories": {"url": "http://a.example/", "user": "a"}})",
         .why = "is not a credentials file: it has no array"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        writeRaw(each.content);

        const auto login = credentials.loginFor(QUrl("http://a.example/"));
        const auto stored = store(QUrl("http://c.example/"), {.user = "c", .password = "c"});

        ASSERT_FALSE(login.has_value());
        EXPECT_TRUE(login.error().startsWith(path() + " " + each.why)) << login.error().toStdString();
        EXPECT_TRUE(login.error().endsWith(whatToDo)) << login.error().toStdString();
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error(), login.error());
        EXPECT_EQ(raw(), each.content);
    }

    ASSERT_TRUE(QFile::remove(path()));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.filePath("planted"), path()));
    const auto stored = store(QUrl("http://c.example/"), {.user = "c", .password = "c"});
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error(), path() + " is a link" + whatToDo);
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("planted")));
}

// An entry that logs nobody in is said in the log and costs only itself: the
// other logins serve, a change keeps it as it stands, and it goes as a login
// goes with the last place that uses it, or when its URL is given a login
// again.
TEST_F(RepositoryCredentialsTest, AnEntryThatLogsNobodyInCostsOnlyItself)
{
    writeRaw(R"({"repositories": [
        {"url": "http://a.example/", "user": "a", "password": "pa"},
        {"url": "http://b.example/", "password": "pb"},
        {"url": "not a URL", "user": "c", "password": "pc"},
        "http://d.example/",
        {"url": "http://e.example/", "user": "", "password": "pe"},
        {"url": "http://f.example/", "user": "f", "password": "pf"}]})");
    const MessageCapture log;
    const auto userFor = [this](const char* url) {
        const auto login = credentials.loginFor(QUrl(url));
        EXPECT_TRUE(login.has_value()) << login.error().toStdString();
        return login && *login ? (*login)->user : QString();
    };

    EXPECT_EQ(userFor("http://a.example/x"), "a");
    EXPECT_EQ(userFor("http://f.example/x"), "f");
    EXPECT_EQ(userFor("http://b.example/x"), "");
    for (const int entry : {2, 3, 4, 5})
        EXPECT_TRUE(log.contains(QtWarningMsg, QString("%1: entry %2 needs a URL and a user name and is not used; it "
                                                       "goes when its URL is set again with a login or unset, or "
                                                       "when the file is mended.")
                                                   .arg(path())
                                                   .arg(entry)))
            << entry;
    EXPECT_FALSE(log.contains(": entry 1 ") || log.contains(": entry 6 "));

    ASSERT_TRUE(store(QUrl("http://g.example/"), {.user = "g", .password = "pg"}));
    for (const char* kept : {"\"pb\"", "\"not a URL\"", "\"http://d.example/\"", "\"pe\"", "\"pg\""})
        EXPECT_TRUE(raw().contains(kept)) << kept << "\n" << raw().toStdString();

    const QVector<QUrl> used{QUrl("http://a.example/"), QUrl("http://e.example/"), QUrl("http://f.example/"),
                             QUrl("http://g.example/")};
    ASSERT_TRUE(record({}, {{config, used + QVector<QUrl>{QUrl("http://b.example/")}}}));
    ASSERT_TRUE(forgetWhereUnused({{config, used}}));
    ASSERT_TRUE(store(QUrl("http://e.example/"), {.user = "e", .password = "new"}));
    EXPECT_FALSE(raw().contains("\"pb\"") || raw().contains("\"pe\"")) << raw().toStdString();
    EXPECT_EQ(userFor("http://e.example/x"), "e");
    EXPECT_EQ(userFor("http://a.example/x"), "a");
    EXPECT_TRUE(raw().contains("\"pc\"") && raw().contains("\"http://d.example/\"")) << raw().toStdString();
}

// Every repository URL that can be stored reads back: the file holds it fully
// encoded, and the form older versions wrote (decoded, blanks and all) reads
// as well and, named for its places, goes with its URL.
TEST_F(RepositoryCredentialsTest, EveryStoredRepositoryUrlReadsBack)
{
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {.typed = "http://bob:pw@host.example/a%20b/", .written = "http://host.example/a%20b/"},
        {.typed = "alice@127.0.0.1:9/my repo/", .written = "http://127.0.0.1:9/my%20repo/"},
        {.typed = "http://[::1]:8080/a b/c", .written = "http://[::1]:8080/a%20b/"},
        {.typed = "http://host.example/%25x/b%2Fc/", .written = "http://host.example/%25x/b%2Fc/"},
        {.typed = "http://b\u00FCcher.example/pfad/\u00E4/", .written = "http://xn--bcher-kva.example/pfad/%C3%A4/"},
        {.typed = "https://host.example/@team/v1:stable/", .written = "https://host.example/@team/v1:stable/"},
        {.typed = "http://host.example/a+b;c=d/(x)/\"q\"/", .written = "http://host.example/a+b;c=d/(x)/%22q%22/"},
    };
    int number = 0;
    for (const auto& each : cases)
        ASSERT_TRUE(store(QUrl::fromUserInput(QString::fromUtf8(each.typed)),
                          {.user = "user", .password = QString::number(++number)}));

    const QJsonArray entries = QJsonDocument::fromJson(raw()).object().value("repositories").toArray();
    ASSERT_EQ(entries.size(), int(std::size(cases)));
    number = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed);
        const QString password = QString::number(++number);
        EXPECT_EQ(entries[number - 1].toObject().value("url").toString(), each.written);
        const QUrl stored = QUrl::fromUserInput(QString::fromUtf8(each.typed));
        for (const QUrl& url : {stored, stored.resolved(QUrl("pool/app_1.0_any.zentor"))}) {
            const auto login = RepositoryCredentials(path()).loginFor(url);
            ASSERT_TRUE(login.has_value()) << login.error().toStdString();
            EXPECT_EQ(*login, (Login{.user = "user", .password = password})) << url.toString().toStdString();
        }
    }

    writeRaw(R"({"repositories": [{"url": "http://127.0.0.1:9/my repo/", "user": "alice", "password": "old",
                                   "usedBy": ["zentor.config"]},
                                  {"url": "http://host.example/a b/", "user": "bob", "password": "older",
                                   "usedBy": ["zentor.config"]}]})");
    const auto login = credentials.loginFor(QUrl::fromUserInput("127.0.0.1:9/my repo/zentor-metadata.json"));
    ASSERT_TRUE(login.has_value()) << login.error().toStdString();
    EXPECT_EQ(*login, (Login{.user = "alice", .password = "old"}));
    ASSERT_TRUE(record({}, {{config, {QUrl("http://host.example/a%20b/"),
                                      QUrl::fromUserInput("127.0.0.1:9/my repo/")}}}));
    ASSERT_TRUE(forgetWhereUnused({{config, {QUrl("http://host.example/a%20b/")}}}));
    // The entry that stays is kept as the file wrote it.
    EXPECT_EQ(QJsonDocument::fromJson(raw()).object().value("repositories").toArray(),
              QJsonArray({QJsonObject{{"url", "http://host.example/a b/"}, {"user", "bob"}, {"password", "older"},
                                      {"usedBy", QJsonArray{config}}}}));
}

// A URL written by hand names the host that the same URL typed names: a
// host in Unicode as current IDNA reads it, never as another domain.
TEST_F(RepositoryCredentialsTest, AHandWrittenUrlNamesTheHostThatATypedOneNames)
{
    writeRaw(R"({"repositories": [
        {"url": "https://fa\u00DF.de/r/", "user": "sharp", "password": "s"},
        {"url": "https://FA\u1E9E.example/r/", "user": "capital", "password": "c"},
        {"url": "https://a\u200Db.example/r/", "user": "joined", "password": "j"},
        {"url": "https://b\u00FCcher.example/r/", "user": "books", "password": "b"}]})");
    const struct {
        const char* url;
        const char* user; // none: no login
    } cases[] = {
        {.url = "https://xn--fa-hia.de/r/x", .user = "sharp"},
        {.url = "https://fass.de/r/x", .user = nullptr},
        {.url = "https://xn--fa-hia.example/r/x", .user = "capital"},
        {.url = "https://fass.example/r/x", .user = nullptr},
        {.url = "https://ab.example/r/x", .user = nullptr},
        {.url = "https://xn--bcher-kva.example/r/x", .user = "books"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        const auto login = credentials.loginFor(QUrl(each.url));
        ASSERT_TRUE(login.has_value()) << login.error().toStdString();
        EXPECT_EQ(login->has_value() ? (*login)->user : QString(), QString(each.user ? each.user : ""));
    }
}

// Taking the lock, under which no other write is half-way, removes what a
// write killed before its rename left beside the file, a login in it: only
// what carries the mark of the program's temporaries. The user's own copies
// stay, whatever their name, and so do the temporaries of older versions.
TEST_F(RepositoryCredentialsTest, AChangeRemovesWhatAKilledWriteLeftAndNothingElse)
{
    ASSERT_TRUE(store(QUrl("http://a.example/"), {.user = "a", .password = "pa"}));
    const QString killedWrite = ".zentor.credentials.zentor-unfinished-Ab12Cd";
    const QStringList usersFiles{"zentor.credentials.backup", "zentor.credentials.BACKUP",
                                 "zentor.credentials.orig01", "zentor.credentials.saved1",
                                 "zentor.credentials.bak",    "zentor.credentials.old.txt",
                                 "zentor.credentials.Ab12Cd"};
    const QStringList copies = usersFiles + QStringList{killedWrite};
    for (const QString& name : copies) {
        ASSERT_TRUE(QFile::copy(path(), folder.filePath(name))) << name.toStdString();
        ASSERT_TRUE(QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner));
    }

    ASSERT_TRUE(credentials.loginFor(QUrl("http://a.example/")));
    EXPECT_TRUE(QFile::exists(folder.filePath(killedWrite)));
    ASSERT_TRUE(store(QUrl("http://b.example/"), {.user = "b", .password = "pb"}));
    QStringList kept = usersFiles + QStringList{"zentor.credentials", "zentor.credentials.lock"};
    kept.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), kept);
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

// A login goes with the last place that uses it: each change notes the
// places whose URLs lie in a login's repository, and takes off the places it
// sees that use it no longer; a place it does not see (another
// installation's registry), and a login that no place was noted for (as
// older versions wrote them), stay.
TEST_F(RepositoryCredentialsTest, ALoginGoesWithTheLastPlaceThatUsesIt)
{
    ASSERT_TRUE(record({{QUrl("http://repo.example/varo/"), {.user = "varo", .password = "v"}},
                        {QUrl("http://repo.example/varo/beta/"), {.user = "beta", .password = "b"}},
                        {QUrl("http://other.example/"), {.user = "other", .password = "o"}},
                        {QUrl("http://root.example/"), {.user = "root", .password = "r"}},
                        {QUrl("http://older.example/"), {.user = "older", .password = "o"}}},
                       {{config, {QUrl("http://repo.example/varo/beta/x/"), QUrl("http://other.example/")}},
                        {registryA, {QUrl("HTTP://Repo.Example:80/varo/"), QUrl("http://Root.Example:80")}},
                        {registryB, {QUrl("http://root.example/")}}}));
    const auto usedBy = [this](const char* url) {
        for (const QJsonValue& entry : entries()) {
            if (entry.toObject().value("url") == url)
                return entry.toObject().value("usedBy").toVariant().toStringList();
        }
        return QStringList{"no entry"};
    };
    EXPECT_EQ(usedBy("http://repo.example/varo/"), QStringList({config, registryA}));
    EXPECT_EQ(usedBy("http://repo.example/varo/beta/"), QStringList{config});
    EXPECT_EQ(usedBy("http://root.example/"), QStringList({registryA, registryB}));
    EXPECT_EQ(usedBy("http://older.example/"), QStringList());
    EXPECT_FALSE(entries().last().toObject().contains("usedBy"));

    ASSERT_TRUE(forgetWhereUnused({{config, {QUrl("http://repo.example/varo/beta/x/")}},
                                   {registryA, {QUrl("http://repo.example/varo/"), QUrl("http://root.example")}}}));
    EXPECT_EQ(userFor("http://other.example/"), "");
    EXPECT_EQ(userFor("http://repo.example/varo/beta/"), "beta");
    ASSERT_TRUE(forgetWhereUnused({{config, {}}, {registryA, {QUrl("http://repo.example/varo/")}}}));
    EXPECT_EQ(userFor("http://repo.example/varo/beta/"), "varo");
    EXPECT_EQ(usedBy("http://repo.example/varo/"), QStringList{registryA});
    EXPECT_EQ(usedBy("http://root.example/"), QStringList{registryB});
    EXPECT_EQ(userFor("http://root.example/"), "root");
    ASSERT_TRUE(forgetWhereUnused({{config, {}}, {registryA, {}}}));
    EXPECT_EQ(userFor("http://repo.example/varo/"), "");
    EXPECT_EQ(userFor("http://root.example/"), "root");
    EXPECT_EQ(userFor("http://older.example/"), "older");

    // A list that the user emptied, or that is no list, is the user's.
    writeRaw(R"({"repositories": [{"url": "http://e.example/", "user": "e", "password": "pe", "usedBy": []},
                                  {"url": "http://n.example/", "user": "n", "password": "pn", "usedBy": "all"}]})");
    ASSERT_TRUE(record({}, {{config, {QUrl("http://n.example/")}}}));
    ASSERT_TRUE(forgetWhereUnused({{config, {}}}));
    EXPECT_EQ(entries(), QJsonArray({QJsonObject{{"url", "http://e.example/"}, {"user", "e"}, {"password", "pe"},
                                                 {"usedBy", QJsonArray()}},
                                     QJsonObject{{"url", "http://n.example/"}, {"user", "n"}, {"password", "pn"},
                                                 {"usedBy", "all"}}}));

    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::remove(path()) && QFile::link(elsewhere.filePath("planted"), path()));
    for (const auto& refused : {record({}, {{config, {}}}), forgetWhereUnused({{config, {}}})}) {
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().startsWith(path() + " is a link.")) << refused.error().toStdString();
    }
}

// A login's entry that an earlier version wrote names none of the places
// that use it, and another installation, which no change sees, may use it:
// a change gives it no places and never takes it away, also where it puts
// another login in its place. One that logs nobody in serves nobody, and
// goes with its places; a login new to the file is recorded as ever.
TEST_F(RepositoryCredentialsTest, AnEarlierVersionsLoginIsNeverTakenAway)
{
    writeRaw(R"({"repositories": [{"url": "http://old.example/", "user": "old", "password": "po"},
                                  {"url": "http://nobody.example/", "password": "pn"}]})");
    const QVector<StoredUrls> used{{registryA, {QUrl("http://old.example/r/"), QUrl("http://nobody.example/"),
                                                QUrl("http://new.example/")}}};
    const QVector<StoredUrls> unused{{registryA, {}}};
    ASSERT_TRUE(record({{QUrl("http://new.example/"), {.user = "new", .password = "pw"}}}, used));
    ASSERT_TRUE(record({{QUrl("http://old.example/"), {.user = "old", .password = "changed"}}}, used));
    EXPECT_EQ(entries(),
              QJsonArray({QJsonObject{{"url", "http://old.example/"}, {"user", "old"}, {"password", "changed"}},
                          QJsonObject{{"url", "http://nobody.example/"}, {"password", "pn"},
                                      {"usedBy", QJsonArray{registryA}}},
                          QJsonObject{{"url", "http://new.example/"}, {"user", "new"}, {"password", "pw"},
                                      {"usedBy", QJsonArray{registryA}}}}));

    ASSERT_TRUE(forgetWhereUnused(unused));
    EXPECT_EQ(entries(),
              QJsonArray({QJsonObject{{"url", "http://old.example/"}, {"user", "old"}, {"password", "changed"}}}));
}

// A change that finds nothing to note writes nothing: no file is made where
// there was none, and the one there keeps its bytes.
TEST_F(RepositoryCredentialsTest, NothingToNoteWritesNothing)
{
    ASSERT_TRUE(record({}, {{config, {QUrl("http://a.example/")}}}));
    EXPECT_FALSE(QFile::exists(path()));
    ASSERT_TRUE(forgetWhereUnused({{config, {}}}));
    EXPECT_FALSE(QFile::exists(path()));

    const QByteArray written = R"({"repositories": [{"url": "http://a.example/", "user": "a", "usedBy": ["zentor.config"]}]})";
    writeRaw(written);
    ASSERT_TRUE(record({}, {{config, {QUrl("http://a.example/x/")}}, {registryA, {QUrl("http://b.example/")}}}));
    ASSERT_TRUE(forgetWhereUnused({{config, {QUrl("http://a.example/")}}, {registryA, {}}}));
    EXPECT_EQ(raw(), written);
}

// A repository is one entry whatever the spelling of its URL: the scheme and
// host in any case, its scheme's own port named or not. A login stored again
// under another spelling replaces the one it had and serves each spelling;
// a file that holds two spellings (as older versions wrote) serves the later,
// and a change of another repository keeps both as they stand.
TEST_F(RepositoryCredentialsTest, OneRepositoryIsOneEntryWhateverItsSpelling)
{
    const struct {
        const char* first;
        const char* second;
        const char* written;
    } cases[] = {
        {.first = "http://127.0.0.2/repo/", .second = "http://127.0.0.2:80/repo/", .written = "http://127.0.0.2/repo/"},
        {.first = "https://Repo.Example:443/r/", .second = "HTTPS://repo.example/r/",
         .written = "https://repo.example/r/"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.first);
        ASSERT_TRUE(QFile::remove(path()) || !QFile::exists(path()));
        ASSERT_TRUE(store(QUrl(each.first), {.user = "alice", .password = "old"}));
        ASSERT_TRUE(store(QUrl(each.second), {.user = "alice", .password = "new"}));
        EXPECT_EQ(entries(), QJsonArray({QJsonObject{{"url", each.written}, {"user", "alice"}, {"password", "new"}}}));
        for (const char* url : {each.first, each.second})
            EXPECT_EQ(credentials.loginFor(QUrl(url)), (Login{.user = "alice", .password = "new"})) << url;
    }

    writeRaw(R"({"repositories": [{"url": "http://127.0.0.2/repo/", "user": "alice", "password": "old"},
                                  {"url": "http://127.0.0.2:80/repo/", "user": "alice", "password": "new"}]})");
    EXPECT_EQ(credentials.loginFor(QUrl("http://127.0.0.2/repo/x")), (Login{.user = "alice", .password = "new"}));
    ASSERT_TRUE(record({{QUrl("http://c.example/"), {.user = "c", .password = "pc"}}},
                       {{config, {QUrl("http://127.0.0.2:80/repo/"), QUrl("http://c.example/")}}}));
    const QJsonObject first{{"url", "http://127.0.0.2/repo/"}, {"user", "alice"}, {"password", "old"}};
    const QJsonObject later{{"url", "http://127.0.0.2:80/repo/"}, {"user", "alice"}, {"password", "new"}};
    const QJsonObject c{{"url", "http://c.example/"}, {"user", "c"}, {"password", "pc"}, {"usedBy", QJsonArray{config}}};
    EXPECT_EQ(entries(), QJsonArray({first, later, c}));
    // The older entries name no places, and no change takes them away.
    ASSERT_TRUE(forgetWhereUnused({{config, {QUrl("http://c.example/")}}}));
    EXPECT_EQ(entries(), QJsonArray({first, later, c}));
}

// What the file holds beyond what is read here is written back as it stands:
// other keys of the file and of a login's entry (kept when the login is
// replaced), and an entry whose password is no text, which logs nobody in and
// is said in the log, never taken for an empty password.
TEST_F(RepositoryCredentialsTest, ARewriteKeepsWhatItDoesNotUnderstand)
{
    writeRaw(R"({"version": 2, "comment": {"by": "hand"}, "repositories": [
        {"url": "http://a.example/", "user": "a", "password": "pa", "note": "work", "expires": 20300101},
        {"url": "http://n.example/", "user": "n", "password": 1234},
        {"url": "http://z.example/", "user": "z", "password": null},
        {"url": "http://o.example/", "user": "o", "password": {"from": "keyring"}}]})");
    const MessageCapture log;

    EXPECT_EQ(userFor("http://a.example/x"), "a");
    for (const char* url : {"http://n.example/x", "http://z.example/x", "http://o.example/x"})
        EXPECT_EQ(userFor(url), "") << url;
    for (const int entry : {2, 3, 4})
        EXPECT_TRUE(log.contains(QtWarningMsg, QString("%1: entry %2 holds a password that is not a text and is not "
                                                       "used; it goes when its URL is set again with a login or "
                                                       "unset, or when the file is mended.")
                                                   .arg(path())
                                                   .arg(entry)))
            << entry;

    ASSERT_TRUE(store(QUrl("http://b.example/"), {.user = "b", .password = "pb"}));
    ASSERT_TRUE(store(QUrl("http://a.example/"), {.user = "a", .password = "new"}));
    const QJsonObject document = QJsonDocument::fromJson(raw()).object();
    EXPECT_EQ(document.value("version"), QJsonValue(2));
    EXPECT_EQ(document.value("comment"), QJsonValue(QJsonObject{{"by", "hand"}}));
    EXPECT_EQ(entries(), QJsonArray({QJsonObject{{"url", "http://a.example/"}, {"user", "a"}, {"password", "new"},
                                                 {"note", "work"}, {"expires", 20300101}},
                                     QJsonObject{{"url", "http://n.example/"}, {"user", "n"}, {"password", 1234}},
                                     QJsonObject{{"url", "http://z.example/"}, {"user", "z"}, {"password", QJsonValue()}},
                                     QJsonObject{{"url", "http://o.example/"}, {"user", "o"},
                                                 {"password", QJsonObject{{"from", "keyring"}}}},
                                     QJsonObject{{"url", "http://b.example/"}, {"user", "b"}, {"password", "pb"}}}));
}

// A change of one repository's login touches its entry alone: every other
// stays as the file holds it, in its place, two entries for one repository
// included (a file edited by hand: one that records its places, one of an
// earlier version that records none). A new login for that repository goes
// into the entry that serves it, the last, and the other stays.
TEST_F(RepositoryCredentialsTest, AChangeKeepsEveryOtherEntryAsItStands)
{
    const QJsonObject recorded{{"url", "http://repo.example/varo/"}, {"user", "alice"}, {"password", "one"},
                               {"usedBy", QJsonArray{config}}};
    const QJsonObject unrecorded{{"url", "http://Repo.Example/varo/"}, {"user", "bob"}, {"password", "two"}};
    const QJsonObject other{{"url", "http://other.example/r%20s/"}, {"user", "carol"}, {"password", "three"},
                            {"usedBy", QJsonArray{config}}};
    const QJsonArray file{recorded, unrecorded, other};
    writeRaw(QJsonDocument(QJsonObject{{"repositories", file}}).toJson());
    EXPECT_EQ(userFor("http://repo.example/varo/x"), "bob");

    ASSERT_TRUE(store(QUrl("http://other.example/r%20s/"), {.user = "carol", .password = "new"}));
    QJsonObject otherChanged = other;
    otherChanged.insert("password", "new");
    EXPECT_EQ(entries(), QJsonArray({recorded, unrecorded, otherChanged}));

    ASSERT_TRUE(store(QUrl("http://repo.example/varo/"), {.user = "dave", .password = "four"}));
    const QJsonObject replaced{{"url", "http://repo.example/varo/"}, {"user", "dave"}, {"password", "four"}};
    EXPECT_EQ(entries(), QJsonArray({recorded, replaced, otherChanged}));
    EXPECT_EQ(userFor("http://repo.example/varo/x"), "dave");
}

// The end-to-end fixtures themselves: what the other suites rely on.
#include "e2e_support.h"
#include "repository_suite.h"
#include "runner/interactive_run.h"
#include "scratch_database.h"

#include "verify/verify_tool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::support {
namespace {

// Reads the public key compiled into the Qt resources, the same one the verifier is given; an
// unreadable resource yields an empty array.
QByteArray embeddedKey()
{
    QFile resource(":/zentor/keys/public-rsa-key.pem");
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

// The verification the program runs on a downloaded file.
pkgverify::VerifyTool::Result verifyServedFile(const PackageRepository& repository, const QString& name)
{
    // The temporary folder and the file in it last only until return, after verify has read the
    // path.
    QTemporaryDir directory;
    const QString path = directory.filePath(PackageRepository::fileName(name, "1.0.0"));
    QFile file(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(repository.file(name, "1.0.0"));
    // Closing flushes the bytes to disk before the verifier opens the file by path.
    file.close();
    pkgverify::VerifyTool verifier;
    verifier.setPublicKey(embeddedKey());
    return verifier.verify(path);
}

TEST(PackageRepositorySupport, ServesSignedPackagesThatItsMetadataLists)
{
    // A development key is needed for the repository to sign packages that the program accepts.
    if (PackageRepository::developmentKey().isEmpty())
        GTEST_SKIP() << "a release key is embedded";
    PackageRepository repository;
    // "lib" has 3 bytes of content, as does "app".
    repository.publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib"}}});
    repository.publish({.name = "app",
                        .dependencies = {"lib"},
                        .files = {{"InstallDirectory/app/app.txt", "app"}},
                        .symlinks = {{"InstallDirectory/app/current", "app.txt"}}});
    // Signed with another key, so verification is expected to flag exactly one issue, the package
    // signature.
    repository.publish({.name = "stranger", .signing = PublishedPackage::Signing::ForeignKey});

    ZentorRunner runner;
    RepositoryInstallation installation(runner);
    installation.initWithRepositories({repository.url()});
    const RunResult update = installation.run({"update"});
    ASSERT_EQ(update.exitCode, 0) << update.standardError.toStdString();
    // Each line gives name, version, architecture and file name, sorted by name.
    EXPECT_EQ(installation.offeredPackages(),
              QStringList({"app 1.0.0 any app_1.0.0_any.zentor", "lib 1.0.0 any lib_1.0.0_any.zentor",
                           "stranger 1.0.0 any stranger_1.0.0_any.zentor"}));
    const Snapshot before = installationSnapshot(runner, installation.installDir());
    // The sizes the metadata gives are those of what is served.
    const QString listedApp = "registry: packages: package_id=1, type=repository, architecture=any, homepage=, license=, "
                              "name=app, version=1.0.0, install_size=3, download_size="
                              + QString::number(repository.file("app", "1.0.0").size());
    EXPECT_TRUE(before.lines().contains(listedApp)) << before.lines().join("\n").toStdString();
    const RunResult calculated = installation.run({"calculate", "install", "app"});
    // calculate only plans, so the installation's snapshot must not change at all.
    EXPECT_EQ(differences(before, installationSnapshot(runner, installation.installDir())), QStringList());
    EXPECT_EQ(calculated.exitCode, 0) << calculated.standardOutput.toStdString();
    EXPECT_TRUE(calculated.standardOutput.contains("lib")) << calculated.standardOutput.toStdString();

    // Both well-signed packages must verify with no issues at all; the variant holds Issues, whose
    // emptiness is checked.
    for (const QString name : {"app", "lib"}) {
        const auto verified = verifyServedFile(repository, name);
        ASSERT_TRUE(std::holds_alternative<pkgverify::VerifyTool::Issues>(verified)) << name.toStdString();
        const auto& issues = std::get<pkgverify::VerifyTool::Issues>(verified);
        EXPECT_TRUE(issues.isEmpty())
            << name.toStdString() << ":\n" << pkgverify::VerifyTool::describeIssues(issues).toStdString();
    }
    const auto stranger = verifyServedFile(repository, "stranger");
    ASSERT_TRUE(std::holds_alternative<pkgverify::VerifyTool::Issues>(stranger));
    const auto& issues = std::get<pkgverify::VerifyTool::Issues>(stranger);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].check, pkgverify::VerifyTool::PackageSignature);
    // Neither update nor calculate fetched the package file itself; the tests above read it
    // straight from the repository object.
    EXPECT_EQ(repository.downloads("app", "1.0.0"), 0);
}

// The JSON front end asks for credentials one question at a time; each
// answer is written only once its question has been read.
TEST(InteractiveRunSupport, AnswersQuestionsAsTheyCome)
{
    PackageRepository repository;
    // The file content is never checked, because update reads only the metadata.
    repository.publishFile({.name = "app"}, "not read by update");
    // User, password and realm; the realm shows up in the prompt text of the plain front end.
    repository.requireCredentials("user", "secret", "shop");
    ZentorRunner runner;
    RepositoryInstallation installation(runner);
    installation.initWithRepositories({repository.url()});

    // The run is started rather than run, so that the test can answer the questions while the
    // program waits.
    const auto zentor = runner.start(installation.at({"--format", "json", "update"}));
    ASSERT_TRUE(zentor->answerInput("username", "user"));
    ASSERT_TRUE(zentor->answerInput("password", "secret"));
    const RunResult result = zentor->finish();

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // The update got through the credentials and listed the one package.
    EXPECT_EQ(installation.offeredPackages(), QStringList("app 1.0.0 any app_1.0.0_any.zentor"));
    // The whole output, the lines the test took included.
    EXPECT_TRUE(result.standardOutput.contains("\"type\":\"username\"")) << result.standardOutput.toStdString();
}

// Ctrl-C at a prompt of the text front end, which waits on the prompt's line.
TEST(InteractiveRunSupport, InterruptsAProgramThatWaits)
{
    PackageRepository repository;
    repository.requireCredentials("user", "secret", "shop");
    ZentorRunner runner;
    RepositoryInstallation installation(runner);
    installation.initWithRepositories({repository.url()});

    const auto zentor = runner.start(installation.at({"--format", "plain", "update"}));
    // The interrupt is sent only once the prompt is on screen, so it lands while the program is
    // waiting on input.
    ASSERT_TRUE(zentor->waitForText("Username (in shop)"));
    zentor->interrupt();
    const RunResult result = zentor->finish();
    // update does not take abort requests: the signal ends it.
    EXPECT_TRUE(result.crashed);
    EXPECT_FALSE(result.timedOut);
    // The update was ended before it could store anything, so nothing is offered.
    EXPECT_TRUE(installation.offeredPackages().isEmpty());
}

// One kind of change to the tree: a label for messages, the change itself, and the start of the
// line it must produce.
struct TreeChange {
    const char* what;
    std::function<void(const QDir&)> change;
    // A line of the differences begins with this.
    QString shows;
};

// Truncate makes the new content replace the old content whole; ASSERT works here because the
// helper returns void.
void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The database is the file "db" inside the tree, which the snapshot reads as rows and not as a
// file.
void sql(const QDir& dir, const QString& statement)
{
    testing::ScratchDatabase::attach(dir.filePath("db")).exec(statement);
}

// QFile::link fails when the name already exists, so the old link is removed first.
void relink(const QDir& dir, const QString& target)
{
    QFile::remove(dir.filePath("link"));
    ASSERT_TRUE(QFile::link(target, dir.filePath("link")));
}

TEST(SnapshotSupport, ShowsEveryKindOfChangeAndNothingIgnored)
{
    // Each prefix stops before the parts of the line that vary, such as content hashes; the mode
    // case includes "400" from ReadOwner.
    const TreeChange changes[] = {
        {.what = "content", .change = [](const QDir& d) { write(d.filePath("a/file"), "other"); },
         .shows = "+ tree/a/file file "},
        {.what = "mode", .change = [](const QDir& d) { QFile(d.filePath("a/file")).setPermissions(QFile::ReadOwner); },
         .shows = "+ tree/a/file file 400 "},
        {.what = "link target", .change = [](const QDir& d) { relink(d, "b"); }, .shows = "+ tree/link link -> b"},
        {.what = "link made absolute", .change = [](const QDir& d) { relink(d, d.filePath("a/file")); },
         .shows = "+ tree/link link -> /"},
        {.what = "link replaced by a file",
         .change =
             [](const QDir& d) {
                 QFile::remove(d.filePath("link"));
                 write(d.filePath("link"), "content");
             },
         .shows = "+ tree/link file "},
        {.what = "removed folder", .change = [](const QDir& d) { QDir(d.filePath("a")).removeRecursively(); },
         .shows = "- tree/a dir "},
        {.what = "new empty folder", .change = [](const QDir& d) { d.mkdir("new"); }, .shows = "+ tree/new dir "},
        {.what = "file in a folder whose own entry is ignored",
         .change =
             [](const QDir& d) {
                 d.mkdir("kept");
                 write(d.filePath("kept/file"), "content");
             },
         .shows = "+ tree/kept/file file "},
        {.what = "registry row", .change = [](const QDir& d) { sql(d, "UPDATE t SET v = 2"); },
         .shows = "+ rows: t: v=2"},
        {.what = "registry row gone", .change = [](const QDir& d) { sql(d, "DELETE FROM t"); },
         .shows = "- rows: t: v=1"},
    };
    // Each change gets a fresh tree, so the cases cannot see one another's changes.
    for (const TreeChange& change : changes) {
        QTemporaryDir root;
        const QDir dir(root.path());
        dir.mkpath("a");
        write(dir.filePath("a/file"), "content");
        // A relative link target, so the absolute case can show a change to "-> /".
        ASSERT_TRUE(QFile::link("a/file", dir.filePath("link")));
        dir.mkpath("ignored/deep");
        // Table t is watched; table history is excluded from the database part below.
        for (const char* statement : {"CREATE TABLE t (v INTEGER)", "INSERT INTO t VALUES (1)", "CREATE TABLE history (v)"})
            sql(dir, statement);
        const auto take = [&] {
            Snapshot snapshot;
            // "ignored" and "db" are left out of the tree entirely; for "kept", only its own entry
            // is left out, while files inside it still show.
            snapshot.addTree("tree", dir.path(), {"ignored", "db"}, {"kept"})
                .addDatabase("rows", dir.filePath("db"), {"history"});
            return snapshot;
        };
        const Snapshot before = take();
        // Two snapshots of an untouched tree must be equal, or every later check would be noise.
        EXPECT_EQ(differences(before, take()), QStringList()) << change.what;

        // Changes in ignored places are made before the real change and must show nowhere in the
        // differences.
        write(dir.filePath("ignored/deep/file"), "not looked at");
        sql(dir, "INSERT INTO history VALUES (1)");
        change.change(dir);
        const QStringList found = differences(before, take());
        // Lines carry more after the prefix, so a match on the start is enough.
        const auto shown = [&](const QString& line) { return line.startsWith(change.shows); };
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), shown)) << change.what << ": " << found.join("\n").toStdString();
        EXPECT_FALSE(found.join("\n").contains("ignored")) << change.what;
        // A new "kept" folder may show through its file, but never as a folder entry of its own.
        EXPECT_FALSE(found.join("\n").contains("tree/kept dir")) << change.what;
        EXPECT_FALSE(found.join("\n").contains("history")) << change.what;
    }
}

} // namespace
} // namespace zentor::support

#include "download_fixture.h"
#include "metadata_fixture.h"

#include "repocomm/metadata_json_reader.h"
#include "util/plain_url.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zentor::test {
namespace {

using repocomm::Error;
using repocomm::PushInfo;
using repocomm::RepositoryMetadata;
using repocomm::RepositoryPackage;
using repocomm::error::ErrorCode;
using types::DependencyOperator;

const QUrl baseUrl("https://repo.example/repo/");

ReaderRun readJson(const QByteArray& document, const QUrl& base = baseUrl)
{
    return runReader(repocomm::parseMetadataJson, base, downloadedFile(document));
}

// The one package of a document with this package object.
RepositoryPackage onlyPackage(const QByteArray& packageObject, const QUrl& base = baseUrl)
{
    const ReaderRun run = readJson("{\"packages\": [" + packageObject + "]}", base);
    if (!run.result) {
        ADD_FAILURE() << run.result.error().message.toStdString();
        return {};
    }
    EXPECT_EQ(run.result->packages.size(), 1);
    return run.result->packages.isEmpty() ? RepositoryPackage{} : run.result->packages.at(0).value();
}

TEST(MetadataJsonReader, ReadsEveryFieldOfAPackage)
{
    const RepositoryPackage package = onlyPackage(R"({
        "filename": "tool-1.2.zentor", "architecture": "win32-release-amd64", "homepage": "https://tool.example",
        "license": "MIT", "name": "tool", "version": "1.2.0", "provides": "ignored",
        "download-size": 1234, "install-size": 5000000000,
        "title": {"en": "Tool", "de": "Werkzeug"}, "description": {"en": "A tool"},
        "maintainers": ["Ann <ann@example>", "Bob"],
        "dependencies": [{"name": "base", "op": ">=", "version": "2.0"}, {"name": "extra"}],
        "unknown": true})");
    RepositoryPackage expected;
    expected.url = QUrl("https://repo.example/repo/tool-1.2.zentor");
    expected.architecture = "win32-release-amd64";
    expected.homepage = QUrl("https://tool.example");
    expected.license = "MIT";
    expected.name = "tool";
    expected.version = "1.2.0";
    expected.downloadSize = 1234;
    expected.installedSize = 5000000000ULL;
    expected.titles = {{"en", "Tool"}, {"de", "Werkzeug"}};
    expected.descriptions = {{"en", "A tool"}};
    expected.maintainers = QStringList{"Ann <ann@example>", "Bob"};
    expected.dependencies = {{"base", DependencyOperator::GreaterOrEqual, "2.0"}, {"extra", DependencyOperator::Any, ""}};
    EXPECT_EQ(package, expected);
}

TEST(MetadataJsonReader, WrongOrMissingValuesGiveDefaults)
{
    const RepositoryPackage package = onlyPackage(R"({
        "architecture": 5, "homepage": [], "license": null, "name": {}, "version": 1,
        "title": "plain text", "description": {"en": 3, "de": true, "fr": [], "it": null},
        "maintainers": ["Ann", 7], "dependencies": "none"})");
    RepositoryPackage expected;
    expected.url = QUrl("https://repo.example/repo");
    expected.descriptions = {{"en", "3"}, {"de", "true"}, {"fr", ""}, {"it", ""}};
    expected.maintainers = QStringList{"Ann", ""};
    EXPECT_EQ(package, expected);
}

// A raw U+FEFF at the start of a member's name or text is no part of it.
TEST(MetadataJsonReader, ALeadingByteOrderMarkIsNoPartOfANameOrText)
{
    const ReaderRun run = readJson("{\"packages\": [{\"\xef\xbb\xbfname\": \"tool\", \"\xef\xbb\xbfversion\": "
                                   "\"\xef\xbb\xbf" "1.2.0\", \"architecture\": \"\xef\xbb\xbf" "any\", "
                                   "\"\xef\xbb\xbflicense\": \"MIT\"}]}");
    ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
    const repocomm::PackageList& packages = run.result->packages;
    ASSERT_EQ(packages.size(), 1);
    EXPECT_EQ(packages.name(0), u"tool");
    EXPECT_EQ(packages.version(0), u"1.2.0");
    EXPECT_EQ(packages.architecture(0), u"any");
    const auto package = packages.at(0);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->version, "1.2.0");
    EXPECT_EQ(package->license, "MIT");
}

// Read for a registry, a list keeps, in their order, the packages built for
// "any" or for exactly the registry's architecture, and drops the rest as it
// reads, and those of a version that the package check refuses; an entry it
// would keep without a name or a version refuses it.
TEST(MetadataJsonReader, AListReadForARegistryKeepsWhatTheRegistryCanHold)
{
    const repocomm::ListScope scope("win32-release-amd64");
    const ReaderRun run = runReader(repocomm::parseMetadataJson, baseUrl, downloadedFile(R"({"packages": [
        {}, 7, {"name": "far", "version": "1.0", "architecture": "win32-release-arm64"},
        {"name": "b", "version": "1.0.0", "architecture": "any"},
        {"name": "shouty", "version": "1.0.0", "architecture": "WIN32-RELEASE-AMD64"},
        {"name": "old", "version": "1.0", "architecture": "any"},
        {"name": "built", "version": "1.0.0+b1", "architecture": "any"},
        {"name": "shouting", "version": "1.0.0-RC.1", "architecture": "any"},
        {"version": "1.0", "architecture": "win32-release-x86"},
        {"name": "a", "version": "2.0.0", "architecture": "win32-release-amd64", "filename": "a.zentor"}]})"),
                                    {}, scope);
    ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
    const repocomm::PackageList& packages = run.result->packages;
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages.name(0), u"b");
    EXPECT_EQ(packages.name(1), u"a");
    EXPECT_EQ(packages.version(1), u"2.0.0");
    EXPECT_EQ(packages.architecture(1), u"win32-release-amd64");
    ASSERT_TRUE(packages.at(1));
    EXPECT_EQ(packages.at(1)->url, QUrl("https://repo.example/repo/a.zentor"));

    for (const QByteArray& entry : {QByteArray(R"({"version": "1.0", "architecture": "any"})"),
                                    QByteArray(R"({"name": "x", "version": "", "architecture": "any"})"),
                                    QByteArray(R"({"name": "x", "version": 1, "architecture": "win32-release-amd64"})")}) {
        SCOPED_TRACE(entry.toStdString());
        const ReaderRun refused = runReader(repocomm::parseMetadataJson, baseUrl,
                                           downloadedFile(R"({"packages": [{}, )" + entry + "]}"), {}, scope);
        EXPECT_EQ(refused.result,
                  std::unexpected(Error(ErrorCode::FormatError, "The package list of https://repo.example/repo/ has an "
                                                                "entry without a name or a version (package 2).")));
    }
}

TEST(MetadataJsonReader, DependencyVersionsNeedAKnownOperator)
{
    struct Case {
        QByteArray dependency;
        types::PackageDependency expected;
    };
    const Case cases[] = {
        {.dependency = R"({"name": "a", "op": ">=", "version": "2.0"})",
         .expected = {"a", DependencyOperator::GreaterOrEqual, "2.0"}},
        {.dependency = R"({"name": "a", "op": "==", "version": "1"})",
         .expected = {"a", DependencyOperator::Equal, "1"}},
        {.dependency = R"({"name": "a", "op": "=", "version": "2.0"})", .expected = {"a", DependencyOperator::Any, ""}},
        {.dependency = R"({"name": "a", "version": "2.0"})", .expected = {"a", DependencyOperator::Any, ""}},
        {.dependency = R"({"name": "a", "op": "", "version": "2.0"})", .expected = {"a", DependencyOperator::Any, ""}},
        {.dependency = R"({"op": "<"})", .expected = {"", DependencyOperator::Less, ""}},
        {.dependency = R"("not an object")", .expected = {"", DependencyOperator::Any, ""}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.dependency.toStdString());
        const RepositoryPackage package = onlyPackage("{\"dependencies\": [" + testCase.dependency + "]}");
        ASSERT_EQ(package.dependencies.size(), 1);
        EXPECT_EQ(package.dependencies.value(0), testCase.expected);
    }
}

TEST(MetadataJsonReader, SizesAreWholeNonNegativeCounts)
{
    struct Case {
        QByteArray value;
        std::optional<quint64> expected;
    };
    const Case cases[] = {
        {.value = "12", .expected = 12},
        {.value = "12.7", .expected = 12},
        {.value = "0", .expected = 0},
        {.value = "\"12\"", .expected = std::nullopt},
        {.value = "-5", .expected = std::nullopt},
        {.value = "1e300", .expected = std::nullopt},
        {.value = "null", .expected = std::nullopt},
        {.value = "9007199254740992", .expected = 9007199254740992ULL},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.value.toStdString());
        const RepositoryPackage package =
            onlyPackage("{\"download-size\": " + testCase.value + ", \"install-size\": " + testCase.value + "}");
        EXPECT_EQ(package.downloadSize, testCase.expected);
        EXPECT_EQ(package.installedSize, testCase.expected);
    }
    EXPECT_EQ(repocomm::sizeFromNumber(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(repocomm::sizeFromNumber(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(MetadataJsonReader, PackageLocationsResolveAgainstTheBase)
{
    struct Case {
        QByteArray filename;
        QUrl base;
        QString expected;
    };
    const QUrl withQuery("https://repo.example/repo/?token=abc");
    const Case cases[] = {
        {.filename = "\"sub/p.zentor\"", .base = baseUrl, .expected = "https://repo.example/repo/sub/p.zentor"},
        {.filename = "\"../p.zentor\"", .base = baseUrl, .expected = "https://repo.example/p.zentor"},
        {.filename = "\"../../../p.zentor\"", .base = baseUrl, .expected = "https://repo.example/p.zentor"},
        {.filename = "\"/abs/p.zentor\"", .base = baseUrl, .expected = "https://repo.example/repo/abs/p.zentor"},
        {.filename = "\"https://cdn.example/p.zentor\"", .base = baseUrl, .expected = "https://cdn.example/p.zentor"},
        {.filename = "\"HTTP://cdn.example/p.zentor\"", .base = baseUrl, .expected = "http://cdn.example/p.zentor"},
        {.filename = "\"p with blank.zentor\"", .base = baseUrl,
         .expected = "https://repo.example/repo/p with blank.zentor"},
        {.filename = "null", .base = baseUrl, .expected = "https://repo.example/repo"},
        {.filename = "\"p.zentor\"", .base = withQuery, .expected = "https://repo.example/repo/p.zentor?token=abc"},
        {.filename = "\"https://cdn.example/p.zentor\"", .base = withQuery, .expected = "https://cdn.example/p.zentor"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.filename.toStdString());
        const RepositoryPackage package = onlyPackage("{\"filename\": " + testCase.filename + "}", testCase.base);
        EXPECT_EQ(package.url.toString(QUrl::FullyDecoded), testCase.expected);
    }
}

// A location is resolved once against the list's base into the URL that is
// stored and requested, which is a URL as typed (util::readPlainUrl) and
// reads as itself again: a ":" or an "@" past the first segment of a
// relative one is address (also behind "./", as RFC 3986 writes a path
// whose first segment holds one), a character outside ASCII is encoded.
TEST(MetadataJsonReader, ALocationIsTheUrlItResolvesTo)
{
    const struct {
        QString filename;
        QString url;
    } cases[] = {
        {.filename = "pkgs/v1:stable@latest/p.zentor", .url = "https://repo.example/repo/pkgs/v1:stable@latest/p.zentor"},
        {.filename = "./a:b@c/p.zentor", .url = "https://repo.example/repo/a:b@c/p.zentor"},
        {.filename = "\u00E4/p 1%.zentor", .url = "https://repo.example/repo/%C3%A4/p%201%25.zentor"},
        {.filename = "http//h/p.zentor", .url = "https://repo.example/repo/http/h/p.zentor"},
        {.filename = " p.zentor", .url = "https://repo.example/repo/%20p.zentor"},
        {.filename = "pkgs%2Fp.zentor", .url = "https://repo.example/repo/pkgs%252Fp.zentor"},
        {.filename = "HTTPS://cdn.example:8443/p.zentor?t=a:b@c", .url = "https://cdn.example:8443/p.zentor?t=a:b@c"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.filename.toStdString());
        const QJsonObject package{{"filename", each.filename}};
        const RepositoryPackage read = onlyPackage(QJsonDocument(package).toJson(QJsonDocument::Compact));
        EXPECT_EQ(read.url.toString(QUrl::FullyEncoded), each.url);
        const std::expected<QUrl, util::UrlFault> again = util::readPlainUrl(each.url);
        EXPECT_TRUE(again && *again == read.url);
    }
}

// A location whose login the join with the base would keep in the path, or
// that is no URL as typed, refuses the list, shown with its login hidden:
// a relative one whose first segment a reader takes for a scheme or a login,
// or that holds a character not seen as itself (wherever it stands).
TEST(MetadataJsonReader, RefusesALocationThatIsNoPlainUrlOnceResolved)
{
    const QString login = "alice:s3cr3tpw@127.0.0.1/pkgs/q.zentor";
    QStringList refused{"1" + login, "_u:s3cr3tpw@127.0.0.1/q.zentor", "a%40b:s3cr3tpw@127.0.0.1/q.zentor",
                        "/" + login, "//" + login,
                        "alice:s3cr3tpw\uFF20127.0.0.1/q.zentor", "alice\uFF1As3cr3tpw@127.0.0.1/q.zentor",
                        "\u2215\u2215alice:s3cr3tpw@127.0.0.1\u2215q.zentor", "a b\u2236s3cr3tpw@\u29F8",
                        "q.zentor\u2003", "pkgs/q\u200B.zentor", "pkgs/q\t.zentor",
                        "http://alice:s3cr3tpw@127.0.0.1:8O80/q.zentor", "https://alice:#s3cr3tpw@127.0.0.1/q.zentor",
                        "http:alice:s3cr3tpw@127.0.0.1/q.zentor",
                        // As a reader takes it: decoded, in its compatibility
                        // form, the blanks around it trimmed.
                        "http%3A//" + login, "http%253A//" + login, "http\uFF1A//" + login, "%68ttp%3A//" + login,
                        " //" + login, " /" + login, "alice%3As3cr3tpw%40127.0.0.1/q.zentor"};
    for (const QString between : {"\u00A0", "\u2003", "\u3000", "\u00AD", "\u200B", " "})
        refused << "alice" + between + ":s3cr3tpw@127.0.0.1/q.zentor";
    for (const QString before : {"\u200B", "\u180E", "\u2060", "\u00AD"})
        refused << before + login;
    refused << QChar(0xFEFF) + login;
    for (const QString& filename : refused) {
        SCOPED_TRACE(filename.toStdString());
        const QJsonObject good{{"name", "good"}, {"filename", "good.zentor"}};
        const QJsonObject bad{{"name", "bad"}, {"filename", filename}};
        const ReaderRun run = readJson(QJsonDocument(QJsonObject{{"packages", QJsonArray{good, bad}}}).toJson());
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().code, ErrorCode::FormatError);
        EXPECT_TRUE(run.result.error().message.contains("Package file location "))
            << run.result.error().message.toStdString();
        EXPECT_FALSE(run.result.error().message.contains("s3cr3t")) << run.result.error().message.toStdString();
    }
}

// A repository must not make the program copy local files or use other protocols.
TEST(MetadataJsonReader, RefusesPackageLocationsOutsideHttp)
{
    for (const char* filename : {"file:///etc/shadow", "ftp://files.example/p.zentor", "C:/Windows/p.zentor",
                                 "qrc:/sql/getTitles.sql"}) {
        SCOPED_TRACE(filename);
        const ReaderRun run =
            readJson(R"({"packages": [{"name": "good"}, {"name": "bad", "filename": ")" + QByteArray(filename) + "\"}]}");
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().code, ErrorCode::FormatError);
        EXPECT_TRUE(run.result.error().message.contains("http")) << run.result.error().message.toStdString();
    }
}

TEST(MetadataJsonReader, DocumentsAndTheirOutcome)
{
    struct Case {
        const char* name;
        QByteArray document;
        std::expected<RepositoryMetadata, Error> expected;
    };
    // The reader's reason, with the list it could not read.
    const auto formatError = [](const char* reason) {
        return std::unexpected(Error(ErrorCode::FormatError,
                                     QStringLiteral("The package list of https://repo.example/repo/ cannot be read: ")
                                         + reason));
    };
    const Case cases[] = {
        {.name = "empty packages, no push", .document = R"({"packages": []})", .expected = RepositoryMetadata{}},
        {.name = "top-level array", .document = R"([{"name": "x"}])", .expected = RepositoryMetadata{}},
        {.name = "packages not an array", .document = R"({"packages": {"name": "x"}})",
         .expected = RepositoryMetadata{}},
        {.name = "push with one name", .document = R"({"push": {"priority": 5, "packages": "tool"}})",
         .expected = RepositoryMetadata{{}, PushInfo{5, {"tool"}}}},
        {.name = "push with a list", .document = R"({"push": {"priority": 2, "packages": ["a", "b"]}})",
         .expected = RepositoryMetadata{{}, PushInfo{2, {"a", "b"}}}},
        {.name = "priority as text", .document = R"({"push": {"priority": "5", "packages": []}})",
         .expected = RepositoryMetadata{{}, PushInfo{0, {}}}},
        {.name = "packages neither list nor text", .document = R"({"push": {"priority": 1, "packages": 3}})",
         .expected = RepositoryMetadata{{}, PushInfo{1, {}}}},
        {.name = "push not an object", .document = R"({"push": 3})",
         .expected = formatError("Required field 'priority' missing")},
        {.name = "push without priority", .document = R"({"push": {"packages": []}})",
         .expected = formatError("Required field 'priority' missing")},
        {.name = "push without packages", .document = R"({"packages": [{"name": "a"}], "push": {"priority": 1}})",
         .expected = formatError("Required field 'packages' missing")},
        {.name = "push without both", .document = R"({"push": {}})",
         .expected = formatError("Required field 'priority' missing")},
        {.name = "empty", .document = "", .expected = formatError("empty document at byte 0")},
        {.name = "cut off in an entry", .document = R"({"packages": [{"name": "a", "vers)",
         .expected = formatError("unexpected end of the document in a string at byte 33")},
        {.name = "cut off after the packages", .document = R"({"packages": [{"name": "a"}])",
         .expected = formatError("unexpected end of the document at byte 28")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ReaderRun run = readJson(testCase.document);
        EXPECT_EQ(run.result, testCase.expected);
        EXPECT_EQ(run.progress, testCase.expected ? QList<quint64>{100} : QList<quint64>{});
    }
}

TEST(MetadataJsonReader, InvalidJsonIsAFormatError)
{
    // A fault after every package was read fails the whole file, and so does
    // one inside a string (a \u escape with a letter that is not hex).
    for (const QByteArray& document :
         {QByteArray("{\"packages\": ["), QByteArray("\xff\xfe garbage"), QByteArray(),
          QByteArray("{\"packages\": [{\"name\": \"a\"}], \"push\": {\"priority\": 1, \"packages\": []},}"),
          QByteArray("{\"packages\": [{\"name\": \"a\\u00gb\"}]}"), QByteArray("[1] trailing")}) {
        SCOPED_TRACE(document.toStdString());
        const ReaderRun run = readJson(document);
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().code, ErrorCode::FormatError);
        EXPECT_FALSE(run.result.error().message.isEmpty());
    }
}

// The list keeps what orders it and reads each whole package again from the
// downloaded file, through the open file: it needs no name.
TEST(MetadataJsonReader, PackagesAreReadFromTheFileWhenAskedFor)
{
    const std::shared_ptr<QTemporaryFile> file = downloadedFile(R"({"packages": [
        {"name": "tool", "version": "1.0", "architecture": "any", "title": {"en": "Tool"}},
        {"version": "2.0", "name": "lib", "name": "lib2", "filename": "l.zentor", "dependencies": [{"name": "tool"}]}]})");
    const ReaderRun run = runReader(repocomm::parseMetadataJson, baseUrl, file);
    ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
    const repocomm::PackageList& packages = run.result->packages;
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages.name(0), u"tool");
    EXPECT_EQ(packages.version(0), u"1.0");
    EXPECT_EQ(packages.architecture(0), u"any");
    EXPECT_EQ(packages.name(1), u"lib2");
    EXPECT_EQ(packages.architecture(1), u"");

    const auto second = packages.at(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->url, QUrl("https://repo.example/repo/l.zentor"));
    EXPECT_EQ(second->dependencies, (QVector<types::PackageDependency>{{"tool", DependencyOperator::Any, ""}}));
    ASSERT_TRUE(packages.at(0));
    EXPECT_EQ(packages.at(0)->titles, (QMap<QString, QString>{{"en", "Tool"}}));

    // Nothing gives an unnamed file a name, which a kill would leave behind;
    // a name that the file had goes without a loss.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const std::shared_ptr<QTemporaryFile> list = downloadedFile(R"({"packages": [{"name": "tool"}]})");
        // Its descriptor stays open when the file is closed, for it to be
        // opened again.
        const auto links = [&list] {
            QFile& file = *list;
            struct stat status {};
            return (file.isOpen() || file.open(QIODevice::ReadOnly)) && ::fstat(file.handle(), &status) == 0
                       ? status.st_nlink
                       : nlink_t(-1);
        };
        if (named)
            ASSERT_TRUE(QFile::remove(list->fileName()));
        else if (links() != 0)
            GTEST_SKIP() << "the system gives every temporary file a name";
        const ReaderRun run = runReader(repocomm::parseMetadataJson, baseUrl, list);
        ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
        const auto read = run.result->packages.at(0);
        ASSERT_TRUE(read) << read.error().message.toStdString();
        EXPECT_EQ(read->name, "tool");
        EXPECT_EQ(links(), 0u);
    }
}

} // namespace
} // namespace zentor::test

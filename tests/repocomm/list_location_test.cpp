/*
 * Tests that each package location in a repository list, read from a JSON list or from a meta.db,
 * is either resolved into one URL or refused with a reason, and that a refusal leaves out only its
 * own entry. RecordedRefusals is the sink the reading reports refusals to; it keeps each one both
 * as a record and as the text ListScope builds for the warning. Each JSON case puts the tested
 * location between two plain entries, runs the reader through the fixture's runReader, and checks
 * which names remain. It also checks the stored URL, that the expected URL reads back as that same
 * URL, and that the told text never holds the password.
 */
#include "metadata_fixture.h"

#include "repocomm/meta_db_reader.h"
#include "repocomm/metadata_json_reader.h"
#include "util/plain_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {

using repocomm::LocationRefusal;

// The password is put into many locations so that every refusal can be checked for leaking it into
// the warning text.
const QString password = "s3cr3tpw";
// A login and host with no scheme; the cases put "1", "/", "//" or "http%3A//" before it to show
// which prefixes make it a refused login and which a plain path.
const QString login = "alice:" + password + "@127.0.0.1/q.zentor";
// Reason texts the refusals must match exactly; the more specific reasons are built as
// notAnAddress plus ": " and a detail.
const QString notAnAddress = "is not a valid address";
const QString loginInAddress = "holds a login that cannot be told apart from the address";
const QString otherScheme = "is neither http nor https";
// The reason for a path segment of a dot and one character; for ".a" it names the segment and
// shows the request path that would carry an empty segment instead.
QString requestedOtherwise(const QString& segment)
{
    return "is not a valid address: its path holds the segment \"" + segment
           + "\" of a dot and one character, which the request would carry as an empty one (\"/r/.a/x\" asks for "
             "\"/r//x\")";
}
// The reason for a relative location whose first segment looks like "v1:", for example
// "/v1:stable/q.zentor".
const QString schemeInRelativeLocation =
    notAnAddress + ": its first segment begins with a scheme name and \":\", which readers of URLs take for a URL of "
                   "that scheme (a path that begins so is written after \"./\")";

// The refused locations of a list, as the reading tells them.
class RecordedRefusals : public repocomm::DroppedEntrySink {
public:
    // One refusal as reported: the entry's number counted from 1 (the middle of three entries is
    // 2), its name and the LocationRefusal with the location as written and the reason.
    struct Refused {
        qsizetype number;
        QString name;
        LocationRefusal refusal;
        // Defaulted equality lets EXPECT_EQ compare whole vectors of refusals.
        bool operator==(const Refused&) const = default;
    };

    // Cleared at the start of each list so a read records only its own refusals.
    void startList() override { refused.clear(); }
    // Dropped entries and refused offers are ignored: only location refusals are checked here.
    void dropped(QStringView, QStringView, QStringView) override {}
    void refusedOffer(const QUrl&, qsizetype, QStringView, QStringView, repocomm::RefusedPart) override {}
    // Keeps the structured refusal for comparison and the told text, which the test searches for
    // the password and for the location as shown.
    void refusedLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                         const LocationRefusal& refusal) override
    {
        refused.append({number, name.toString(), refusal});
        told.append(repocomm::ListScope::refusedLocation(listUrl, number, name, version, refusal));
    }

    QVector<Refused> refused;
    QStringList told;
};

// A minimal entry whose filename is the location under test, so only the location can decide
// whether the entry is kept.
QJsonObject entry(const QString& name, const QString& location)
{
    return {{"name", name}, {"version", "1.0.0"}, {"architecture", "any"}, {"filename", location}};
}

// A list's location is resolved once into the URL that is stored and
// requested, which reads as itself again, or refused; a refused one leaves
// out its own entry alone, told with why, shown with only its login hidden.
// The blanks around a location are no part of it. An "@" or a ":" after
// anything but a scheme name is a path's; dot segments are resolved, never
// above a server's root nor above a local repository's folder; a relative
// location (decoded text) and an absolute one (a URL) are encoded alike.
TEST(ListLocations, EachIsTheUrlItResolvesToOrLeavesOutItsEntryAlone)
{
    const QUrl server("https://repo.example/repo/");
    // An empty url means the location must be refused; base defaults to the remote repository's
    // folder, and shown is checked only where it is set.
    const struct {
        QString location;
        QString url = {}; // empty: refused
        QString reason = {};
        QUrl base = QUrl("https://repo.example/repo/");
        QString shown = {}; // of a refused one, where the warning is looked at
    } cases[] = {
        {.location = "tool@1.0.0.zentor", .url = "https://repo.example/repo/tool@1.0.0.zentor"},
        {.location = "@scope/tool.zentor", .url = "https://repo.example/repo/@scope/tool.zentor"},
        {.location = "_u:" + password + "@h/q.zentor", .url = "https://repo.example/repo/_u:" + password + "@h/q.zentor"},
        {.location = "1" + login, .url = "https://repo.example/repo/1" + login},
        {.location = "pkgs/v1:stable@latest/p.zentor", .url = "https://repo.example/repo/pkgs/v1:stable@latest/p.zentor"},
        {.location = "./a:b@c/p.zentor", .url = "https://repo.example/repo/a:b@c/p.zentor"},
        {.location = "http//h/p.zentor", .url = "https://repo.example/repo/http/h/p.zentor"},
        {.location = " p.zentor", .url = "https://repo.example/repo/p.zentor"},
        {.location = "p.zentor\n", .url = "https://repo.example/repo/p.zentor"},
        {.location = "\tp.zentor\r\n", .url = "https://repo.example/repo/p.zentor"},
        {.location = "q.zentor\u2003", .url = "https://repo.example/repo/q.zentor"},
        {.location = " https://cdn.example/p.zentor", .url = "https://cdn.example/p.zentor"},
        {.location = "https://cdn.example/p.zentor\t", .url = "https://cdn.example/p.zentor"},
        {.location = "https://cdn.example:/p.zentor", .url = "https://cdn.example/p.zentor"},
        {.location = "./v1:stable/p.zentor", .url = "https://repo.example/repo/v1:stable/p.zentor"},
        {.location = "pkgs%2Fp.zentor", .url = "https://repo.example/repo/pkgs%252Fp.zentor"},
        {.location = "../../../p.zentor", .url = "https://repo.example/p.zentor"},
        {.location = "a b/d\u00E9p\u00F4t 1%.zentor", .url = "https://repo.example/repo/a%20b/d%C3%A9p%C3%B4t%201%25.zentor"},
        {.location = "https://cdn.example/a b/d\u00E9p\u00F4t 1%.zentor",
         .url = "https://cdn.example/a%20b/d%C3%A9p%C3%B4t%201%25.zentor"},
        {.location = "HTTPS://cdn.example:8443/p.zentor?t=a:b@c", .url = "https://cdn.example:8443/p.zentor?t=a:b@c"},
        {.location = "https://cdn.example/a/./b/../p.zentor", .url = "https://cdn.example/a/p.zentor"},
        {.location = "https://cdn.example/a/%2E%2e/../../p.zentor?x=/../", .url = "https://cdn.example/p.zentor?x=/../"},
        {.location = "https://cdn.example/a/b/..", .url = "https://cdn.example/a/"},
        {.location = "alice:" + password + "@127.0.0.1/q.zentor", .reason = otherScheme},
        {.location = "/" + login, .reason = loginInAddress},
        {.location = "//" + login, .reason = loginInAddress},
        {.location = " //" + login, .reason = loginInAddress},
        {.location = "http%3A//" + login, .reason = loginInAddress},
        {.location = "alice\uFF1A" + password + "@127.0.0.1/q.zentor", .reason = loginInAddress},
        {.location = "/v1:stable/q.zentor", .reason = schemeInRelativeLocation, .shown = "/v1:stable/q.zentor"},
        {.location = "tool:1.0.zentor", .reason = otherScheme, .shown = "tool:1.0.zentor"},
        {.location = "v1:stable/q.zentor", .reason = otherScheme, .shown = "v1:stable/q.zentor"},
        {.location = "v1:" + password + "@latest/q.zentor", .reason = otherScheme, .shown = "***@latest/q.zentor"},
        {.location = "a/b:%2F%2Fc@d/q.zentor", .reason = loginInAddress},
        {.location = "http://alice:" + password + "@127.0.0.1:8O80/q.zentor",
         .reason = notAnAddress + ": its port is not a number from 0 to 65535 in digits alone"},
        {.location = "pkgs/q\u200B.zentor",
         .reason = notAnAddress + ": it holds a character that is not seen as itself (U+200B)",
         .shown = "pkgs/q\\u200b.zentor"},
        {.location = "pkgs/q\u00A0.zentor",
         .reason = notAnAddress + ": it holds a blank other than the ASCII one (U+00A0), which looks like a blank "
                                  "and is another character",
         .shown = "pkgs/q\\xa0.zentor"},
        {.location = "pkgs/q\t.zentor", .reason = notAnAddress + ": it holds a control character (U+0009)"},
        {.location = "https://h\u00B7example/q.zentor",
         .reason = notAnAddress + ": its host holds \"\u00B7\" (U+00B7), which a host name holds only between "
                                  "two \"l\" (\"l\u00B7l\")"},
        {.location = "file:///etc/shadow", .reason = otherScheme},
        {.location = "ftp://files.example/p.zentor", .reason = otherScheme},
        {.location = "C:/Windows/p.zentor", .reason = otherScheme},
        {.location = "qrc:/sql/getTitles.sql", .reason = otherScheme},
        // Asked for as "/repo/sub//p.zentor", another file than the one named.
        {.location = "sub/.a/p.zentor", .reason = requestedOtherwise(".a")},
        {.location = "sub/.1/p.zentor", .reason = requestedOtherwise(".1")},
        {.location = "https://cdn.example/r/.\u00E9/p.zentor", .reason = requestedOtherwise(".\u00E9")},
        {.location = "sub/.ab/p.zentor", .url = "https://repo.example/repo/sub/.ab/p.zentor"},
        // A local repository: below its folder, as the folder is written.
        {.location = "sub/../p.zentor", .url = "file:///srv/repo/p.zentor", .base = QUrl("file:///srv/repo/")},
        {.location = "/abs/p.zentor", .url = "file:///srv/repo/abs/p.zentor", .base = QUrl("file:///srv/repo/")},
        {.location = "p.zentor", .url = "file:///srv/a/../b/p.zentor", .base = QUrl("file:///srv/a/../b/")},
        {.location = "sub/.a/p.zentor", .url = "file:///srv/repo/sub/.a/p.zentor", .base = QUrl("file:///srv/repo/")},
        {.location = "../../../../etc/shadow",
         .reason = "climbs above the repository's folder",
         .base = QUrl("file:///srv/repo/")},
        {.location = "sub/../../p.zentor",
         .reason = "climbs above the repository's folder",
         .base = QUrl("file:///srv/repo/")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.location.toStdString());
        // A fresh sink for each case, so refusals never carry over between cases.
        const auto refusals = std::make_shared<RecordedRefusals>();
        // The scope hands the sink to the reading, which reports every refused location to it.
        const repocomm::ListScope scope("win32-release-amd64", refusals);
        // The two neighbours show that a refused location drops its own entry only, not the ones
        // before or after it.
        const QJsonArray entries{entry("first", "first.zentor"), entry("tool", each.location),
                                 entry("last", "last.zentor")};
        const ReaderRun run =
            runReader(repocomm::parseMetadataJson, each.base,
                      downloadedFile(QJsonDocument(QJsonObject{{"packages", entries}}).toJson()), {}, scope);
        // The list as a whole is still read when one location is refused.
        ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
        const QVector<repocomm::RepositoryPackage> packages = packagesOf(run.result->packages);
        QStringList names;
        for (const repocomm::RepositoryPackage& package : packages)
            names << package.name;
        if (each.url.isEmpty()) {
            EXPECT_EQ(names, (QStringList{"first", "last"}));
            // The refusal keeps the location untrimmed, exactly as the case wrote it, with the
            // expected reason.
            EXPECT_EQ(refusals->refused, (QVector<RecordedRefusals::Refused>{{2, "tool", {each.location, each.reason}}}));
            // No warning may hold the password, whether or not the case gives a shown form.
            EXPECT_FALSE(refusals->told.join("").contains(password)) << refusals->told.join("").toStdString();
            // Where shown is set, the warning quotes the location with only the login hidden, as
            // "v1:" plus password plus "@latest/q.zentor" is shown as "***@latest/q.zentor".
            if (!each.shown.isEmpty()) {
                EXPECT_TRUE(refusals->told.join("").contains("from the location \"" + each.shown + "\", which "))
                    << refusals->told.join("").toStdString();
            }
            continue;
        }
        // A resolved location keeps all three entries in their order and records no refusal.
        EXPECT_EQ(names, (QStringList{"first", "tool", "last"}));
        EXPECT_EQ(refusals->refused, QVector<RecordedRefusals::Refused>{});
        const QUrl url = packages.value(1).url;
        // The stored URL, fully encoded, must match the expected text byte for byte, including the
        // percent-escapes of blanks, "%" and non-ASCII letters.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), each.url);
        // Reading the expected text again must give the same URL, so a stored URL reads back as
        // itself.
        const std::expected<QUrl, util::UrlFault> again = util::readPlainUrl(each.url);
        EXPECT_TRUE(again && *again == url);
    }
}

// A meta.db names a package's file by its name and ".zentor": a name that is
// no such location leaves out its own package alone.
TEST(ListLocations, ANameOfAMetaDbThatIsNoLocationLeavesOutItsPackageAlone)
{
    // The names of ids 1 to 3 hold a login, an invisible character or a scheme-like prefix and are
    // refused as locations; ids 4 and 5 become their name plus ".zentor".
    const ReaderRun run = runReader(
        repocomm::parseMetaDb, QUrl("https://repo.example/repo/"),
        downloadedFile(sqliteDatabase(metaDbTables() + QStringList{
            "INSERT INTO PackageMetaData (id, name) VALUES (1, 'alice:" + password + "@127.0.0.1/x'), (2, 'to\u200Bol'), "
            "(3, 'x:" + password + "'), (4, 'tool@1.0.0'), (5, 'tool')",
            "INSERT INTO Titles VALUES (5, 'en', 'Tool')"})));
    ASSERT_TRUE(run.result) << run.result.error().message.toStdString();
    const QVector<repocomm::RepositoryPackage> packages = packagesOf(run.result->packages);
    // Only the two packages whose names resolve remain.
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages[0].url.toString(QUrl::FullyEncoded), "https://repo.example/repo/tool@1.0.0.zentor");
    EXPECT_EQ(packages[1].url.toString(QUrl::FullyEncoded), "https://repo.example/repo/tool.zentor");
    // The title row keyed by id 5 still reaches the "tool" package after the refused rows are left
    // out.
    EXPECT_EQ(packages[1].titles, (QMap<QString, QString>{{"en", "Tool"}}));
}

} // namespace
} // namespace zentor::test

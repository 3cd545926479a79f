/*
 * Tests how DownloadOperation picks, for each requested package name, the repository offer that
 * install would take, and how it names the file a download is saved as. The fixture registers
 * offers into the registry that RegistryTest provides, then resolves a list of names. The found
 * map and the unknown list are each compared whole. The file-name test builds packages by hand and
 * checks the URL's last segment against a fallback made from name, version and architecture.
 */
#include "op/download_operation.h"

#include "registry_fill.h"
#include "registry_test.h"

#include <gtest/gtest.h>

namespace zentor::op {
namespace {

using testing::sampleInstalledPackage;
using testing::sampleRepositoryPackage;

class DownloadNames : public testing::RegistryTest {
protected:
    void offer(const QString& name, const QString& version, const QString& url)
    {
        repocomm::RepositoryPackage package = sampleRepositoryPackage(name, version);
        package.url = QUrl(url);
        // An ASSERT in a void helper returns only from the helper, so the test goes on and a
        // failed registration also shows up as a later mismatch.
        ASSERT_TRUE(registry.registerRepositoryPackages({package}));
    }

    DownloadOperation::ResolvedNames resolve(const QStringList& names) const
    {
        QVector<PackageName> requested;
        for (const QString& name : names)
            requested << PackageName(name);
        // resolveUrls is static: it reads only the registry passed to it.
        return DownloadOperation::resolveUrls(registry, requested);
    }
};

// Of several offered entries of one name, the one that install takes gives
// the URL: the newest version that the package check accepts, whatever the
// registry's order. A name offered only in versions that the check refuses,
// or only installed, gives none.
TEST_F(DownloadNames, TakeTheUrlOfTheOfferThatInstallTakes)
{
    // The versions of app are registered out of order, with the newest in the middle, so taking
    // the first or the last offer would give a different URL. Host a or b shows which offer was
    // taken.
    offer("app", "1.0.0", "https://b.example/app-1.zentor");
    offer("app", "2.0.0", "https://a.example/app-2.zentor");
    offer("app", "1.5.0", "https://b.example/app-1.5.zentor");
    offer("lib", "1.0.0", "https://a.example/lib.zentor");
    offer("lib", "3.0.0.0", "https://a.example/lib-3.zentor");
    offer("odd", "1.0", "https://a.example/odd.zentor");
    // local is only installed, never offered, so it must end up in unknown.
    ASSERT_TRUE(registry.registerInstalledPackage(sampleInstalledPackage("local")));

    // local is requested twice but listed once in unknown, in the order first asked: local, ghost,
    // odd.
    const DownloadOperation::ResolvedNames resolved = resolve({"lib", "local", "app", "ghost", "odd", "local"});
    QMap<PackageName, QUrl> urls;
    for (auto found = resolved.found.cbegin(); found != resolved.found.cend(); ++found)
        urls.insert(found.key(), found->url);
    EXPECT_EQ(urls, (QMap<PackageName, QUrl>{{PackageName("app"), QUrl("https://a.example/app-2.zentor")},
                                             {PackageName("lib"), QUrl("https://a.example/lib.zentor")}}));
    EXPECT_EQ(resolved.found.value(PackageName("app")).version, "2.0.0");
    EXPECT_EQ(resolved.unknown,
              (QVector<PackageName>{PackageName("local"), PackageName("ghost"), PackageName("odd")}));
}

// Case and prefix both matter: "App" and "ap" each miss "app".
TEST_F(DownloadNames, NamesAreExact)
{
    offer("app", "1.0.0", "https://a.example/app.zentor");
    const DownloadOperation::ResolvedNames resolved = resolve({"App", "ap"});
    EXPECT_TRUE(resolved.found.isEmpty());
    EXPECT_EQ(resolved.unknown, (QVector<PackageName>{PackageName("App"), PackageName("ap")}));
}

// The list is not signed: it may name the file only as a package file, by a
// plain name.
TEST(DownloadFileName, IsTheUrlsLastSegmentOnlyForAVisiblePackageFile)
{
    // Where the segment is refused, the fallback is name_version_architecture.zentor, with slashes
    // in the version turned into underscores. For example, version "1/../../.bashrc" gives
    // tool_1_.._.._.bashrc_win32-release-amd64.zentor.
    const struct {
        const char* url;
        QString version = "1.0.0";
        QString fileName;
    } cases[] = {
        {.url = "https://a.example/pool/tool-1.zentor", .fileName = "tool-1.zentor"},
        {.url = "https://a.example/pool/tool%20one.zentor?x=1", .fileName = "tool one.zentor"},
        {.url = "https://a.example/x/.bashrc", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        {.url = "https://a.example/x/.hidden.zentor", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        {.url = "https://a.example/x/tool.exe", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        {.url = "https://a.example/x/%2e%2e", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        {.url = "https://a.example/x/", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        {.url = "https://a.example/x/a%2F.zentor", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        // The system would write "notes.txt".
        {.url = "https://a.example/x/notes.txt%00.zentor", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        {.url = "https://a.example/x/notes%0A.zentor", .fileName = "tool_1.0.0_win32-release-amd64.zentor"},
        {.url = "https://a.example/x/run.sh", .version = "1/../../.bashrc",
         .fileName = "tool_1_.._.._.bashrc_win32-release-amd64.zentor"},
    };
    for (const auto& each : cases) {
        repocomm::RepositoryPackage package = sampleRepositoryPackage("tool", each.version);
        package.architecture = "win32-release-amd64";
        package.url = QUrl(each.url);
        // Streaming each.url names the failing case in the output.
        EXPECT_EQ(DownloadOperation::localFileName(package), each.fileName) << each.url;
    }
}

} // namespace
} // namespace zentor::op

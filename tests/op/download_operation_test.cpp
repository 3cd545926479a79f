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
        ASSERT_TRUE(registry.registerRepositoryPackages({package}));
    }

    DownloadOperation::ResolvedNames resolve(const QStringList& names) const
    {
        QVector<PackageName> requested;
        for (const QString& name : names)
            requested << PackageName(name);
        return DownloadOperation::resolveUrls(registry, requested);
    }
};

// Of several offered entries of one name the registry's last gives the URL,
// whatever the versions; installed entries give none.
TEST_F(DownloadNames, TakeTheUrlOfTheLastOfferedEntry)
{
    offer("app", "2.0.0", "https://a.example/app-2.zentor");
    offer("app", "1.0.0", "https://b.example/app-1.zentor");
    offer("lib", "1.0.0", "https://a.example/lib.zentor");
    ASSERT_TRUE(registry.registerInstalledPackage(sampleInstalledPackage("local")));

    const DownloadOperation::ResolvedNames resolved = resolve({"lib", "local", "app", "ghost", "local"});
    EXPECT_EQ(resolved.found, (QMap<PackageName, QUrl>{{PackageName("app"), QUrl("https://b.example/app-1.zentor")},
                                                       {PackageName("lib"), QUrl("https://a.example/lib.zentor")}}));
    EXPECT_EQ(resolved.unknown, (QVector<PackageName>{PackageName("local"), PackageName("ghost")}));
}

TEST_F(DownloadNames, NamesAreExact)
{
    offer("app", "1.0.0", "https://a.example/app.zentor");
    const DownloadOperation::ResolvedNames resolved = resolve({"App", "ap"});
    EXPECT_TRUE(resolved.found.isEmpty());
    EXPECT_EQ(resolved.unknown, (QVector<PackageName>{PackageName("App"), PackageName("ap")}));
}

} // namespace
} // namespace zentor::op

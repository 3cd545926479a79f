#include "registry/package_registry.h"

#include "message_capture.h"
#include "registry_fill.h"
#include "registry_test.h"

#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zentor::registry;
using zentor::repocomm::RepositoryPackage;
using zentor::types::DependencyOperator;
using zentor::testing::repositoryPackageList;
using zentor::testing::sampleInstalledPackage;
using zentor::testing::sampleRepositoryPackage;

namespace {

class RepositoryPackagesTest : public zentor::testing::RegistryTest {
protected:
    int offer(const RepositoryPackage& package) { return registry.registerRepositoryPackages({package})->front(); }

    int install(const QString& name, const QString& version = "1.0.0")
    {
        return *registry.registerInstalledPackage(sampleInstalledPackage(name, version));
    }
};

QSet<int> asSet(const std::vector<int>& ids)
{
    return QSet<int>(ids.begin(), ids.end());
}

} // namespace

TEST_F(RepositoryPackagesTest, OfferedPackagesRoundTrip)
{
    const std::vector<RepositoryPackage> packages = repositoryPackageList(3);
    const auto ids = registry.registerRepositoryPackages(packages);
    ASSERT_TRUE(ids) << ids.error().message.toStdString();
    ASSERT_EQ(ids->size(), 3u);
    for (std::size_t i = 0; i < packages.size(); ++i)
        EXPECT_EQ(registry.loadRepositoryPackage((*ids)[i]), packages[i]);

    EXPECT_TRUE(registry.registerRepositoryPackages({}).value().empty());
    const int installed = install("local");
    EXPECT_FALSE(registry.loadRepositoryPackage(installed));
    EXPECT_FALSE(registry.loadInstalledPackage(ids->front()));
}

// The registry is readable by every user: a login that came with a
// repository's URL never reaches it.
TEST_F(RepositoryPackagesTest, LocationsAreStoredWithoutTheirLogin)
{
    RepositoryPackage package = sampleRepositoryPackage("app", "1.0.0");
    package.url = QUrl("https://alice:secret@repo.example:8443/varo/app_1.0.0_any.zentor?token=1");
    const int id = offer(package);
    EXPECT_EQ(registry.loadRepositoryPackage(id)->url, QUrl("https://repo.example:8443/varo/app_1.0.0_any.zentor?token=1"));
}

TEST_F(RepositoryPackagesTest, AFailingPackageLeavesNothingOfTheList)
{
    std::vector<RepositoryPackage> packages = repositoryPackageList(3);
    packages[2].version.clear();
    const auto invalid = registry.registerRepositoryPackages(packages);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().code, err::ErrorCode::InvalidPackage);
    EXPECT_EQ(invalid.error().message, "Package version is empty");
    EXPECT_EQ(db.count("packages"), 0);

    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON repository_info WHEN NEW.location LIKE '%pkg-1-%' "
            "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    const auto failed = registry.registerRepositoryPackages(repositoryPackageList(3));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, err::ErrorCode::SqlError);
    EXPECT_EQ(failed.error().message, "Failed to register repository package pkg-1");
    EXPECT_EQ(db.count("packages") + db.count("titles") + db.count("repository_info"), 0);
}

TEST_F(RepositoryPackagesTest, StaleDeleteRemovesOfferedPackagesOnly)
{
    RepositoryPackage offeredSuite = sampleRepositoryPackage("suite", "2.0");
    offeredSuite.dependencies = {{"runtime", DependencyOperator::Any, {}}};
    registry.registerRepositoryPackages(repositoryPackageList(50));
    offer(offeredSuite);
    const int installed = install("suite");
    const auto before = registry.loadInstalledPackage(installed);

    MessageCapture log;
    EXPECT_FALSE(registry.deleteStaleRepositoryPackages());
    EXPECT_TRUE(log.contains(QtDebugMsg, "Deleted 51 stale repository records."));
    EXPECT_EQ(registry.allPackageIds(), std::vector<int>{installed});
    EXPECT_EQ(registry.loadInstalledPackage(installed), before);
    EXPECT_EQ(db.count("repository_info"), 0);
    EXPECT_EQ(db.count("dependencies"), 0);
    EXPECT_EQ(db.count("titles"), 1);
    EXPECT_EQ(db.count("localized_titles"), 1);
    EXPECT_EQ(db.count("descriptions"), 1);
    EXPECT_EQ(db.count("localized_descriptions"), 1);

    EXPECT_FALSE(registry.deleteStaleRepositoryPackages());
}

TEST_F(RepositoryPackagesTest, FailedStaleDeleteKeepsEverything)
{
    registry.registerRepositoryPackages(repositoryPackageList(5));
    db.exec("CREATE TRIGGER refuse BEFORE DELETE ON repository_info BEGIN SELECT RAISE(ABORT, 'no'); END;");
    const std::optional<err::Error> failed = registry.deleteStaleRepositoryPackages();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, err::ErrorCode::SqlError);
    EXPECT_EQ(db.count("packages"), 5);
    EXPECT_EQ(db.count("localized_titles"), 10);
}

TEST_F(RepositoryPackagesTest, TheListIsReplacedInsideTheCallersTransaction)
{
    const std::vector<int> old = registry.registerRepositoryPackages(repositoryPackageList(3, "old")).value();
    const int installed = install("local");
    {
        const dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
        EXPECT_FALSE(registry.deleteStaleRepositoryPackages(transaction));
        ASSERT_TRUE(registry.registerRepositoryPackages(repositoryPackageList(2, "new"), transaction));
        // Not committed: everything goes back.
    }
    EXPECT_EQ(asSet(registry.allPackageIds()), asSet({old[0], old[1], old[2], installed}));

    dovrel4::util::TransactionGuard transaction = registry.beginTransaction();
    EXPECT_FALSE(registry.deleteStaleRepositoryPackages(transaction));
    const auto replaced = registry.registerRepositoryPackages(repositoryPackageList(2, "new"), transaction);
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(transaction.commit());
    EXPECT_EQ(asSet(registry.allPackageIds()), asSet({(*replaced)[0], (*replaced)[1], installed}));
    EXPECT_EQ(registry.loadRepositoryPackage((*replaced)[1])->name, "new-1");

    // A guard that holds no transaction is refused, and nothing is written.
    const dovrel4::util::TransactionGuard finished = std::move(transaction);
    EXPECT_TRUE(registry.deleteStaleRepositoryPackages(finished));
    EXPECT_FALSE(registry.registerRepositoryPackages(repositoryPackageList(1, "late"), finished));
    EXPECT_EQ(db.count("packages"), 3);
}

TEST_F(RepositoryPackagesTest, NewestVersionByVersionNumber)
{
    const int older = offer(sampleRepositoryPackage("tool", "1.9.5"));
    const int newer = offer(sampleRepositoryPackage("tool", "1.10.0"));
    EXPECT_EQ(registry.findNewestPackageId("tool", PackageFilter::Repository), newer);
    EXPECT_EQ(registry.findNewestPackageId("tool", PackageFilter::Installed), std::nullopt);
    EXPECT_NE(older, newer);

    const int beta = offer(sampleRepositoryPackage("lib", "1.2-beta"));
    offer(sampleRepositoryPackage("lib", "1.2"));
    EXPECT_EQ(registry.findNewestPackageId("lib", PackageFilter::Any), beta);

    const int installed = install("tool", "1.11");
    EXPECT_EQ(registry.findNewestPackageId("tool", PackageFilter::Any), installed);
    EXPECT_EQ(registry.findNewestPackageId("Tool", PackageFilter::Any), std::nullopt);
}

// Offered in this order; the newest by semantic-version precedence wins, and
// of two equal versions the one offered first. Texts that are no semantic
// versions keep ranking by their leading numbers.
TEST_F(RepositoryPackagesTest, NewestVersionBySemanticPrecedence)
{
    const struct {
        const char* name;
        QStringList versions;
        int newest; // index into versions
    } cases[] = {
        {.name = "release-after-candidate", .versions = {"1.2.3-rc.1", "1.2.3"}, .newest = 1},
        {.name = "candidate-after-release", .versions = {"1.2.3", "1.2.3-rc.1"}, .newest = 0},
        {.name = "numeric-identifiers", .versions = {"2.0.0-rc.10", "2.0.0-rc.2"}, .newest = 0},
        {.name = "alpha-before-beta", .versions = {"2.0.0-beta", "2.0.0-alpha.9"}, .newest = 0},
        {.name = "build-ignored", .versions = {"1.0.0+b2", "1.0.0+b1"}, .newest = 0},
        {.name = "minor-numbers", .versions = {"0.10.0", "0.9.0"}, .newest = 0},
        {.name = "semantic-beside-two-numbers", .versions = {"1.10.0", "1.11"}, .newest = 1},
    };
    for (const auto& c : cases) {
        std::vector<int> ids;
        for (const QString& version : c.versions)
            ids.push_back(offer(sampleRepositoryPackage(c.name, version)));
        EXPECT_EQ(registry.findNewestPackageId(c.name, PackageFilter::Repository), ids[static_cast<std::size_t>(c.newest)])
            << c.name;
    }
}

TEST_F(RepositoryPackagesTest, FindsByNameAndType)
{
    const int offered = offer(sampleRepositoryPackage("zlib"));
    const int installed = install("zlib");
    install("zlib-dev");
    EXPECT_EQ(asSet(registry.findPackageIds("zlib", PackageFilter::Any)), QSet<int>({offered, installed}));
    EXPECT_EQ(registry.findPackageIds("zlib", PackageFilter::Installed), std::vector<int>{installed});
    EXPECT_EQ(registry.findPackageIds("zlib", PackageFilter::Repository), std::vector<int>{offered});
    EXPECT_TRUE(registry.findPackageIds("ZLIB", PackageFilter::Any).empty());
    EXPECT_EQ(registry.allPackageIds().size(), 3u);
}

TEST_F(RepositoryPackagesTest, FindsDependentsOfEveryType)
{
    RepositoryPackage offeredApp = sampleRepositoryPackage("app", "2.0");
    offeredApp.dependencies = {{"runtime", DependencyOperator::GreaterOrEqual, "1"},
                               {"runtime", DependencyOperator::Less, "3"}};
    const int offered = offer(offeredApp);
    zentor::registry::InstalledPackage installedApp = sampleInstalledPackage("app");
    installedApp.properties.dependencies = {{"runtime", DependencyOperator::Any, {}}};
    const int installed = *registry.registerInstalledPackage(installedApp);

    std::vector<int> dependents = registry.findDependentPackageIds("runtime").value();
    std::sort(dependents.begin(), dependents.end());
    std::vector<int> expected{offered, offered, installed};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dependents, expected);
    EXPECT_TRUE(registry.findDependentPackageIds("nothing-needs-this").value().empty());
}

TEST_F(RepositoryPackagesTest, SearchesNamesTitlesAndDescriptions)
{
    RepositoryPackage viewer = sampleRepositoryPackage("viewer");
    viewer.titles = {{"en", "Image viewer"}, {"de-DE", "Bildbetrachter"}};
    const int offeredViewer = offer(viewer);
    RepositoryPackage codec = sampleRepositoryPackage("codec");
    codec.descriptions = {{"fr", "Décodeur d'images"}};
    const int offeredCodec = offer(codec);
    const int installedViewer = install("viewer");

    const struct {
        const char* pattern;
        PackageFilter filter;
        QSet<int> expected;
    } cases[] = {
        {.pattern = "Bild", .filter = PackageFilter::Any, .expected = {offeredViewer}},
        {.pattern = "images", .filter = PackageFilter::Repository, .expected = {offeredCodec}},
        {.pattern = "^view", .filter = PackageFilter::Any, .expected = {offeredViewer, installedViewer}},
        {.pattern = "^view", .filter = PackageFilter::Installed, .expected = {installedViewer}},
        {.pattern = "betrachter", .filter = PackageFilter::Installed, .expected = {}},
        {.pattern = "", .filter = PackageFilter::Installed, .expected = {installedViewer}},
        {.pattern = ".*", .filter = PackageFilter::Repository, .expected = {offeredViewer, offeredCodec}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::vector<int> found = registry.searchPackageIds(QRegularExpression(c.pattern), c.filter, 3).value();
        EXPECT_TRUE(std::is_sorted(found.cbegin(), found.cend()));
        EXPECT_EQ(asSet(found), c.expected);
    }
}

// A search stops looking once it has found more packages than it asked
// about, whether by their names or by their texts: one more than that many
// tells that there are more.
TEST_F(RepositoryPackagesTest, SearchStopsPastTheCount)
{
    std::vector<RepositoryPackage> packages;
    for (int n = 0; n < 10; ++n) {
        RepositoryPackage package = sampleRepositoryPackage(QString("tool-%1").arg(n));
        package.descriptions = {{"en-US", n % 2 ? QString("Shows images") : QString("Plays sounds")}};
        packages.push_back(package);
    }
    const std::vector<int> offered = registry.registerRepositoryPackages(packages).value();
    const QSet<int> all = asSet(offered);
    const struct {
        const char* pattern;
        std::size_t atMost;
        std::size_t count;
    } cases[] = {
        {.pattern = "^tool", .atMost = 3, .count = 4},
        {.pattern = "^tool", .atMost = 10, .count = 10},
        {.pattern = "images|sounds", .atMost = 3, .count = 4},
        {.pattern = "images", .atMost = 4, .count = 5},
        {.pattern = "images", .atMost = 5, .count = 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.atMost));
        const std::vector<int> found =
            registry.searchPackageIds(QRegularExpression(c.pattern), PackageFilter::Any, c.atMost).value();
        EXPECT_EQ(found.size(), c.count);
        EXPECT_TRUE(asSet(found).subtract(all).isEmpty());
    }
}

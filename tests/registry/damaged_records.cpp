/*
 * Builds a registry for the fixture. Four installed and eight offered packages are registered
 * through the registry's own calls, and then plain SQL damages their rows so they no longer match
 * what registration writes. Each package's id is stored in ids under a label, and allIds hands
 * them back sorted. Offered ids get their labels by position, so the registration list and the
 * label list must stay in the same order.
 */
#include "damaged_records.h"

#include "registry_fill.h"

#include <algorithm>

namespace zentor::testing {

using registry::InstalledPackage;
using repocomm::RepositoryPackage;
using types::DependencyOperator;

DamagedRecordsTest::DamagedRecordsTest()
{
    InstalledPackage tool = sampleInstalledPackage("tool", "1.0.0");
    tool.properties.titles = {{"en", "Tool"}, {"de-DE", "Werkzeug"}};
    tool.properties.dependencies = {{"lib", DependencyOperator::Any, ""}};
    ids["installed tool"] = install(tool);
    InstalledPackage app = sampleInstalledPackage("app", "3.0.0");
    app.properties.dependencies = {{"lib", DependencyOperator::GreaterOrEqual, "2"},
                                   {"tool", DependencyOperator::Any, ""}};
    ids["installed app"] = install(app);
    ids["installed twice"] = install(sampleInstalledPackage("twice"));
    ids["installed with a foreign file"] = install(sampleInstalledPackage("foreign-file"));

    RepositoryPackage newerTool = sampleRepositoryPackage("tool", "2.0.0");
    newerTool.dependencies = {{"lib", DependencyOperator::Any, ""}, {"lib", DependencyOperator::Any, ""}};
    RepositoryPackage lib = sampleRepositoryPackage("lib", "2.1.0");
    lib.descriptions = {{"en-US", "Library"}, {"de-DE", "Bibliothek"}};
    const auto offered = registry.registerRepositoryPackages(
        {sampleRepositoryPackage("tool", "1.0.0"), newerTool, lib, sampleRepositoryPackage("two-titles"),
         sampleRepositoryPackage("no-description"), sampleRepositoryPackage("relabelled"),
         sampleRepositoryPackage("unlocated"), sampleRepositoryPackage("installed-offer")});
    EXPECT_TRUE(offered);
    // If registering the offers fails, the constructor stops here, so no offered labels are stored
    // and none of the damage below is applied.
    if (!offered)
        return;
    // The labels follow the order of the packages registered above, and each is matched to the id
    // at the same index.
    const char* const names[] = {"offered tool", "offered newer tool", "offered lib",  "two titles",
                                 "no description", "relabelled",       "unlocated",   "installed offer"};
    for (std::size_t index = 0; index < offered->size(); ++index)
        ids[names[index]] = offered->at(index);

    // The damage that the one-by-one loads refuse or work around.
    db.exec(QStringLiteral("INSERT INTO installed_info(package_id, installed_date, installed_reason, installed_size) "
                           "VALUES (%1, '2024-01-01T00:00:00', 'ManualInstallation', 1)")
                .arg(ids["installed twice"]));
    // Only the package's non-link files are moved to the 'Elsewhere' root key. Its links keep
    // theirs.
    db.exec(QStringLiteral("UPDATE files SET root_directory_key = 'Elsewhere' WHERE package_id = %1 AND is_link = 0")
                .arg(ids["installed with a foreign file"]));
    db.exec(QStringLiteral("INSERT INTO titles(package_id) VALUES (%1)").arg(ids["two titles"]));
    db.exec(QStringLiteral("DELETE FROM descriptions WHERE package_id = %1").arg(ids["no description"]));
    // The select reuses the title_id the registry assigned. This adds a second English value to
    // the package's existing title.
    db.exec(QStringLiteral("INSERT INTO localized_titles(title_id, locale, value) "
                           "SELECT title_id, 'en', 'Renamed' FROM titles WHERE package_id = %1")
                .arg(ids["relabelled"]));
    db.exec(QStringLiteral("DELETE FROM repository_info WHERE package_id = %1").arg(ids["unlocated"]));
    // This gives an offered package an installation record as well.
    db.exec(QStringLiteral("INSERT INTO installed_info(package_id, installed_date, installed_reason, installed_size) "
                           "VALUES (%1, '2024-01-01T00:00:00', 'DependencyInstallation', 7)")
                .arg(ids["installed offer"]));
}

// Returns -1 when registration fails. EXPECT_TRUE has already marked the test failed, so
// construction goes on.
int DamagedRecordsTest::install(const InstalledPackage& package)
{
    const auto id = registry.registerInstalledPackage(package);
    EXPECT_TRUE(id);
    return id.value_or(-1);
}

std::vector<int> DamagedRecordsTest::allIds() const
{
    std::vector<int> all;
    for (const auto& [what, id] : ids)
        all.push_back(id);
    // The map iterates in label order, so sorting is what makes the result ascending by id.
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace zentor::testing

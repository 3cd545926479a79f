/*
 * Tests RepositoryPackageLess, the ordering used when repository listings are merged into one
 * std::set. Entries sort by name, then version, then architecture. Two packages that match in all
 * three are one entry whatever their URL, so the set keeps whichever was inserted first. The
 * second test checks that compareRepositoryPackages and repositoryPackageKey draw the same line
 * between one entry and two.
 */
#include "resolve/repository_package_less.h"

#include "qt_printers.h"

#include <QStringList>

#include <set>

#include <gtest/gtest.h>

using zentor::resolve::RepositoryPackageLess;
using zentor::repocomm::RepositoryPackage;

namespace {

// Builds a package with only the four fields the tests read. The URL defaults to the first
// repository, so passing a second URL shows which of two equal entries survived.
RepositoryPackage package(const QString& name, const QString& version, const QString& architecture = "any",
                          const QString& url = "https://repo.example/first")
{
    RepositoryPackage result;
    result.name = name;
    result.version = version;
    result.architecture = architecture;
    result.url = QUrl(url);
    return result;
}

// Inserted in order into one ordered set, as the merge does; each entry as
// "name version architecture url".
QStringList merged(const std::vector<RepositoryPackage>& packages)
{
    // Constructing the set from the range inserts in order, and std::set ignores an insert
    // equivalent to an element already present, which is why the first of equal packages is kept.
    const std::set<RepositoryPackage, RepositoryPackageLess> set(packages.begin(), packages.end());
    QStringList entries;
    for (const RepositoryPackage& entry : set)
        entries << QStringList{entry.name, entry.version, entry.architecture, entry.url.toString()}.join(' ');
    return entries;
}

} // namespace

TEST(RepositoryPackageLess, OrdersByNameVersionAndArchitectureAndDropsEqualEntries)
{
    const QString second = "https://repo.example/second";
    struct Case {
        const char* what;
        std::vector<RepositoryPackage> packages;
        QStringList expected;
    };
    // Traced from the expectations: 1.0.0 sorts before 1.0.0-alpha, so a release precedes its
    // pre-releases, and 1.0 precedes 1.0.0. 2.0 precedes 10.0 because numbers compare as numbers,
    // and Zeta precedes alpha because upper-case letters compare lower.
    const Case cases[] = {
        {.what = "the same entry twice keeps the first",
         .packages = {package("tool", "1.0.0"), package("tool", "1.0.0", "any", second)},
         .expected = {"tool 1.0.0 any https://repo.example/first"}},
        {.what = "a pre-release is a version of its own, after its release",
         .packages = {package("tool", "1.0.0-beta"), package("tool", "1.0.0"), package("tool", "1.0.0-alpha")},
         .expected = {"tool 1.0.0 any https://repo.example/first", "tool 1.0.0-alpha any https://repo.example/first",
                      "tool 1.0.0-beta any https://repo.example/first"}},
        {.what = "a repeated pre-release is still one entry",
         .packages = {package("tool", "1.0.0-beta"), package("tool", "1.0.0-beta", "any", second)},
         .expected = {"tool 1.0.0-beta any https://repo.example/first"}},
        {.what = "the shorter version number comes first",
         .packages = {package("tool", "1.0.0"), package("tool", "1.0")},
         .expected = {"tool 1.0 any https://repo.example/first", "tool 1.0.0 any https://repo.example/first"}},
        {.what = "versions compare by number", .packages = {package("tool", "10.0"), package("tool", "2.0")},
         .expected = {"tool 2.0 any https://repo.example/first", "tool 10.0 any https://repo.example/first"}},
        {.what = "architectures are told apart",
         .packages = {package("tool", "1.0", "win32-release-amd64"), package("tool", "1.0", "any")},
         .expected =
             {"tool 1.0 any https://repo.example/first", "tool 1.0 win32-release-amd64 https://repo.example/first"}},
        {.what = "names compare case-sensitively", .packages = {package("alpha", "1.0"), package("Zeta", "1.0")},
         .expected = {"Zeta 1.0 any https://repo.example/first", "alpha 1.0 any https://repo.example/first"}},
    };
    // The case's text is streamed into the failure message, naming the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(merged(c.packages), c.expected) << c.what;
}

// The key of a package tells the entries of the order apart as the order
// does: one key for two texts of one entry, two for two entries.
TEST(RepositoryPackageLess, TheKeyOfAPackageIsTheKeyOfItsEntry)
{
    using zentor::resolve::RepositoryOrderFields;
    struct Case {
        RepositoryOrderFields a;
        RepositoryOrderFields b;
        bool oneEntry;
    };
    // 1.00 and 01.0 are one entry, so version parts compare as numbers and leading zeros do not
    // count. The ab/c against a/bc pair differs only in where the name ends, so a key that just
    // joined the fields would merge them. All-empty fields are still one entry.
    const Case cases[] = {
        {.a = {u"tool", u"1.0.0", u"any"}, .b = {u"tool", u"1.0.0", u"any"}, .oneEntry = true},
        {.a = {u"tool", u"1.00", u"any"}, .b = {u"tool", u"01.0", u"any"}, .oneEntry = true},
        {.a = {u"tool", u"1.0", u"any"}, .b = {u"tool", u"1.0.0", u"any"}, .oneEntry = false},
        {.a = {u"tool", u"1.0.0", u"any"}, .b = {u"tool", u"1.0.0-beta", u"any"}, .oneEntry = false},
        {.a = {u"tool", u"1.0-a", u"any"}, .b = {u"tool", u"1.0-b", u"any"}, .oneEntry = false},
        {.a = {u"tool", u"1.0", u"any"}, .b = {u"tool", u"1.0", u"ANY"}, .oneEntry = false},
        {.a = {u"tool", u"1.0", u"any"}, .b = {u"Tool", u"1.0", u"any"}, .oneEntry = false},
        {.a = {u"ab", u"1.0", u"c"}, .b = {u"a", u"1.0", u"bc"}, .oneEntry = false},
        {.a = {u"", u"", u""}, .b = {u"", u"", u""}, .oneEntry = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringList({c.a.name.toString(), c.a.version.toString(), c.a.architecture.toString(),
                                  c.b.name.toString(), c.b.version.toString(), c.b.architecture.toString()})
                         .join(' ')
                         .toStdString());
        // ASSERT stops the test at the first case whose comparison disagrees, before the key is
        // checked against it. Equal keys must come exactly when the comparison gives zero.
        ASSERT_EQ(zentor::resolve::compareRepositoryPackages(c.a, c.b) == 0, c.oneEntry);
        EXPECT_EQ(zentor::resolve::repositoryPackageKey(c.a) == zentor::resolve::repositoryPackageKey(c.b), c.oneEntry);
    }
}

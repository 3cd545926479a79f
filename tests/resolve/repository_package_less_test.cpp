#include "resolve/repository_package_less.h"

#include "qt_printers.h"

#include <QStringList>

#include <set>

#include <gtest/gtest.h>

using zentor::resolve::RepositoryPackageLess;
using zentor::repocomm::RepositoryPackage;

namespace {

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
    const Case cases[] = {
        {"the same entry twice keeps the first",
         {package("tool", "1.0.0"), package("tool", "1.0.0", "any", second)},
         {"tool 1.0.0 any https://repo.example/first"}},
        {"a pre-release is a version of its own, after its release",
         {package("tool", "1.0.0-beta"), package("tool", "1.0.0"), package("tool", "1.0.0-alpha")},
         {"tool 1.0.0 any https://repo.example/first", "tool 1.0.0-alpha any https://repo.example/first",
          "tool 1.0.0-beta any https://repo.example/first"}},
        {"a repeated pre-release is still one entry",
         {package("tool", "1.0.0-beta"), package("tool", "1.0.0-beta", "any", second)},
         {"tool 1.0.0-beta any https://repo.example/first"}},
        {"the shorter version number comes first",
         {package("tool", "1.0.0"), package("tool", "1.0")},
         {"tool 1.0 any https://repo.example/first", "tool 1.0.0 any https://repo.example/first"}},
        {"versions compare by number",
         {package("tool", "10.0"), package("tool", "2.0")},
         {"tool 2.0 any https://repo.example/first", "tool 10.0 any https://repo.example/first"}},
        {"architectures are told apart",
         {package("tool", "1.0", "win32-release-amd64"), package("tool", "1.0", "any")},
         {"tool 1.0 any https://repo.example/first", "tool 1.0 win32-release-amd64 https://repo.example/first"}},
        {"names compare case-sensitively",
         {package("alpha", "1.0"), package("Zeta", "1.0")},
         {"Zeta 1.0 any https://repo.example/first", "alpha 1.0 any https://repo.example/first"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merged(c.packages), c.expected) << c.what;
}

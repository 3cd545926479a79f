/*
 * Checks that copying a RepositoryPackage keeps every member, including a zero download size
 * distinct from an absent one, and that equality sees a change in the size or the url.
 */
#include "types/repository_package.h"

#include <gtest/gtest.h>

using zentor::repocomm::RepositoryPackage;

TEST(RepositoryPackage, CopyEqualsItsSourceMemberByMember)
{
    RepositoryPackage package;
    package.name = "zlib";
    package.version = "1.3";
    package.titles = {{"en", "Compression"}};
    package.dependencies = {{"libc", zentor::types::DependencyOperator::GreaterOrEqual, "2"}};
    package.downloadSize = 0;
    package.url = QUrl("https://repo.example/zlib-1.3.zentor");

    const RepositoryPackage copy = package;
    EXPECT_EQ(copy, package);
    EXPECT_EQ(copy.downloadSize, std::optional<quint64>(0));
    EXPECT_FALSE(copy.installedSize.has_value());

    // Each copy changes one member, and each change alone must break equality.
    RepositoryPackage noSize = package;
    noSize.downloadSize.reset();
    EXPECT_FALSE(noSize == package);
    RepositoryPackage otherUrl = package;
    otherUrl.url = QUrl("https://mirror.example/zlib-1.3.zentor");
    EXPECT_FALSE(otherUrl == package);
}

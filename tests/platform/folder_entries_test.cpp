#include "platform/file_descriptor.h"
#include "platform/folder_entries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

using namespace zentor::platform;

namespace {

QList<QByteArray> sorted(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A descriptor's listings share its place in the folder: one listing read to
// the end left the next one nothing, and the folder was taken for empty.
// Every listing of a descriptor is whole, hidden entries among them.
TEST(FolderEntries, EveryListingOfOneDescriptorIsWhole)
{
    const QTemporaryDir scratch;
    ASSERT_TRUE(QDir(scratch.path()).mkdir("sub"));
    QFile hidden(scratch.filePath(".hidden"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    const FileDescriptor folder(::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.isOpen());
    const QList<QByteArray> expected{".hidden", "sub"};
    for (int listing = 1; listing <= 3; ++listing) {
        SCOPED_TRACE(listing);
        const std::expected<QList<QByteArray>, int> names = entryNames(folder.get());
        ASSERT_TRUE(names) << names.error();
        EXPECT_EQ(sorted(*names), expected);
    }
}

// What cannot be listed is told as the system's cause, never as an empty
// folder.
TEST(FolderEntries, WhatCannotBeListedIsToldWithItsCause)
{
    const QTemporaryDir scratch;
    QFile file(scratch.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const struct {
        const char* what;
        QString path;
        int error;
    } cases[] = {
        {.what = "missing", .path = scratch.filePath("missing"), .error = ENOENT},
        {.what = "a file", .path = scratch.filePath("file"), .error = ENOTDIR},
        {.what = "below a file", .path = scratch.filePath("file/below"), .error = ENOTDIR},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const std::expected<QList<QByteArray>, int> names = entryNames(each.path);
        ASSERT_FALSE(names);
        EXPECT_EQ(names.error(), each.error);
    }
    const FileDescriptor placeOnly(::open(QFile::encodeName(scratch.path()).constData(), O_PATH | O_DIRECTORY));
    ASSERT_TRUE(placeOnly.isOpen());
    EXPECT_FALSE(entryNames(placeOnly.get()));
}

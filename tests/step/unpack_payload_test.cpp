#include "unpack_fixture.h"

#include "step/payload_extractor.h"

#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace steptest;

namespace {

const PackageName name("a");

// Unpacks one package file through a step as the operation does; the
// signals it gave.
QStringList unpackAndWait(const QString& packagePath)
{
    UnpackStep step;
    UnpackSignals reports(step);
    step.unpack(name, packagePath);
    if (!reports.waitForFinished())
        return {"timed out"};
    return reports.events;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The permission and set-id bits of a file.
unsigned modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0xFFFFFFFF;
}

// A name of exactly 300 bytes below data/InstallDirectory/, in folders short
// enough for the file system.
QString longEntryName()
{
    QString name = QStringLiteral("data/InstallDirectory");
    while (name.size() < 300 - 41)
        name += QStringLiteral("/folder-") + QString(32, QLatin1Char('f'));
    name += QLatin1Char('/');
    return name + QString(300 - name.size(), QLatin1Char('x'));
}

} // namespace

TEST(UnpackPayload, ExtractsEveryEntryAsAPlainFileWithItsPermissions)
{
    PackageFolder folder;
    const QString longName = longEntryName();
    ASSERT_EQ(longName.toUtf8().size(), 300);
    const QByteArray big(3 * 64 * 1024 + 5, 'b');
    const QString package = folder.write(PayloadBuilder()
                                             .metaPackage(MetaPackage{})
                                             .folder("data/")
                                             .folder("data/InstallDirectory/empty/")
                                             .dataFile("InstallDirectory/bin/tool", "MZ").mode(04755)
                                             .dataFile("InstallDirectory/readonly.txt", "r").mode(0444)
                                             .dataFile("InstallDirectory/big.bin", big)
                                             .dataFile("WindowsDevicesMetadata/ü.xml", "<x/>").stored()
                                             .dataFile("InstallDirectory/twice", "first").mode(0400)
                                             .dataFile("InstallDirectory/twice", "second")
                                             .add(longName, "long"));
    EXPECT_EQ(unpackAndWait(package), (QStringList{"unpacked a", "finished"}));

    const QString target = UnpackStep::targetDirectory(package);
    const QString install = target + "/data/InstallDirectory/";
    EXPECT_EQ(contentOf(install + "bin/tool"), "MZ");
    EXPECT_EQ(contentOf(install + "big.bin"), big);
    EXPECT_EQ(contentOf(target + "/data/WindowsDevicesMetadata/ü.xml"), "<x/>");
    EXPECT_EQ(contentOf(install + "twice"), "second");
    EXPECT_EQ(contentOf(target + "/" + longName), "long");
    EXPECT_TRUE(QFileInfo(install + "empty").isDir());
    EXPECT_TRUE(QFileInfo::exists(target + "/meta/package"));
    EXPECT_TRUE(QFileInfo::exists(target + "/meta/sha2sums"));

    EXPECT_EQ(modeOf(install + "bin/tool"), 0755u);
    EXPECT_EQ(modeOf(install + "readonly.txt"), 0444u);
    EXPECT_EQ(modeOf(install + "big.bin"), 0644u);
    EXPECT_EQ(modeOf(install + "twice"), 0644u);
    EXPECT_EQ(treeOf(folder.outside()), QStringList());
}

// Whatever the payload holds, nothing is written outside the target, and a
// refused payload leaves no target behind.
TEST(UnpackPayload, RefusesHostilePayloadsWritingNothingOutside)
{
    PackageFolder folder;
    const QString outside = folder.outside();
    const QByteArray damaged(100000, 'c');
    const struct {
        const char* what;
        QByteArray package;
    } cases[] = {
        {.what = "parent folder",
         .package = PackageBuilder().payload(PayloadBuilder().add("../../../outside/evil", "x")).build()},
        {.what = "parent folder inside the name",
         .package = PackageBuilder().payload(PayloadBuilder().add("data/../../../../outside/evil", "x")).build()},
        {.what = "absolute name",
         .package = PackageBuilder().payload(PayloadBuilder().add(outside + "/evil", "x")).build()},
        {.what = "drive", .package = PackageBuilder().payload(PayloadBuilder().add("C:/evil", "x")).build()},
        {.what = "backslashes",
         .package = PackageBuilder().payload(PayloadBuilder().add("data\\..\\..\\..\\evil", "x")).build()},
        {.what = "link entry",
         .package =
             PackageBuilder().payload(PayloadBuilder().symlinkEntry("data/InstallDirectory/link", outside)).build()},
        {.what = "entry below a link entry",
         .package = PackageBuilder()
                        .payload(PayloadBuilder()
                                     .symlinkEntry("data/InstallDirectory/link", outside)
                                     .add("data/InstallDirectory/link/evil", "x"))
                        .build()},
        {.what = "hostile entry after good ones",
         .package = PackageBuilder()
                        .payload(PayloadBuilder().metaPackage(MetaPackage{}).dataFile("InstallDirectory/a", "a").add(
                            "../../../outside/evil", "x"))
                        .build()},
        {.what = "damaged entry",
         .package =
             PackageBuilder().payload(PayloadBuilder().dataFile("InstallDirectory/a", damaged).corruptCrc()).build()},
        {.what = "no file, only folders",
         .package = PackageBuilder().payload(PayloadBuilder().withoutSha2sums().folder("data/")).build()},
        {.what = "payload that is no zip archive",
         .package = PackageBuilder().payload(QByteArray("not a zip")).build()},
        {.what = "no payload entry", .package = PackageBuilder().build()},
        {.what = "file that is no package", .package = QByteArray("PK\x03\x04 not a package")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = folder.writeBytes(c.package);
        EXPECT_EQ(unpackAndWait(package), (QStringList{"error a FormatError", "finished"}));
        EXPECT_EQ(treeOf(folder.root()),
                  (QStringList{"download", "download/a_1.0.0_any.zentor", "download/zentor-unpacked", "outside"}));
    }
}

// What the entries declare is weighed against the target's disk before a
// byte is written: a payload too large for it fails with the reason the
// user is told; one that declares an impossible size is malformed, and
// the user learns nothing more of it.
TEST(UnpackPayload, WeighsTheDeclaredSizesAgainstTheFreeSpaceFirst)
{
    PackageFolder folder;
    const struct {
        const char* what;
        quint64 declared;
        QString reason;
    } cases[] = {
        {.what = "more than any disk holds", .declared = quint64(1) << 60,
         .reason = "Not enough space in \"" + folder.root() +
                   "/download/zentor-unpacked/a_1.0.0_any.zentor\": the package needs 1.00 EiB, "},
        {.what = "no 64-bit size", .declared = quint64(1) << 63, .reason = {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const QString package = folder.write(PayloadBuilder()
                                                 .metaPackage(MetaPackage{})
                                                 .dataFile("InstallDirectory/a", "a")
                                                 .folder("data/huge/")
                                                 .declaredSizes(0, each.declared));
        UnpackStep step;
        UnpackSignals reports(step);
        step.unpack(name, package);
        ASSERT_TRUE(reports.waitForFinished());
        EXPECT_EQ(reports.events, (QStringList{"error a FormatError", "finished"}));
        const QString reason = step.failureReason(name);
        EXPECT_TRUE(each.reason.isEmpty() ? reason.isEmpty() : reason.startsWith(each.reason)) << reason.toStdString();
        EXPECT_EQ(treeOf(folder.root()),
                  (QStringList{"download", "download/a_1.0.0_any.zentor", "download/zentor-unpacked", "outside"}));
    }
}

// A target left by an earlier run may hold links that a plain write would
// follow; it is emptied first, links removed, never followed.
TEST(UnpackPayload, EmptiesTheTargetFirst)
{
    const struct {
        const char* what;
        std::function<void(const QString& target, const QString& outside)> leave;
    } cases[] = {
        {.what = "link to a folder outside, where the payload has a folder",
         .leave =
             [](const QString& target, const QString& outside) {
                 QDir().mkpath(target);
                 QFile::link(outside, target + "/data");
                 QFile(target + "/stale.txt").open(QIODevice::WriteOnly);
             }},
        {.what = "the target itself a link to a folder outside",
         .leave =
             [](const QString& target, const QString& outside) {
                 QDir().mkpath(QFileInfo(target).path());
                 QFile::link(outside, target);
             }},
        {.what = "a file in place of the target",
         .leave =
             [](const QString& target, const QString&) {
                 QDir().mkpath(QFileInfo(target).path());
                 QFile(target).open(QIODevice::WriteOnly);
             }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackageFolder folder;
        QFile(folder.outside() + "/keep.txt").open(QIODevice::WriteOnly);
        const QString package =
            folder.write(PayloadBuilder().withoutSha2sums().dataFile("InstallDirectory/a", "a"));
        const QString target = UnpackStep::targetDirectory(package);
        c.leave(target, folder.outside());

        EXPECT_EQ(unpackAndWait(package), (QStringList{"unpacked a", "finished"}));
        EXPECT_EQ(treeOf(target), (QStringList{"data", "data/InstallDirectory", "data/InstallDirectory/a"}));
        EXPECT_EQ(treeOf(folder.outside()), QStringList{"keep.txt"});
    }
}

// zip64 end records count their offsets from the archive's own start, while
// the payload sits behind the container's header. (The payload reader's tests
// read a real archive of 65,536 entries; unpacking one takes many seconds of
// file creation and adds nothing the window does not show here.)
TEST(UnpackPayload, UnpacksZip64Payloads)
{
    PackageFolder folder;
    const QString package = folder.write(PayloadBuilder()
                                             .metaPackage(MetaPackage{})
                                             .dataFile("InstallDirectory/a", "a")
                                             .dataFile("InstallDirectory/sub/b", "b")
                                             .zip64EndRecords());
    EXPECT_EQ(unpackAndWait(package), (QStringList{"unpacked a", "finished"}));
    const QString target = UnpackStep::targetDirectory(package);
    EXPECT_EQ(contentOf(target + "/data/InstallDirectory/a"), "a");
    EXPECT_EQ(contentOf(target + "/data/InstallDirectory/sub/b"), "b");
}

TEST(PayloadExtractor, StopsWhenAskedAndLeavesNothing)
{
    PackageFolder folder;
    const QString package = folder.write(PayloadBuilder().withoutSha2sums().dataFile("InstallDirectory/a", "a"));
    const QString target = UnpackStep::targetDirectory(package);
    const std::atomic<bool> stop = true;
    const auto failure = zentor::step::PayloadExtractor(stop).extract(package, target);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, "Stopped");
    EXPECT_FALSE(failure->lacksSpace);
    EXPECT_FALSE(QFileInfo::exists(target));
}

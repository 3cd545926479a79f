#include "verify_fixture.h"

#include <gtest/gtest.h>

using namespace verifytest;

namespace {

// Where a name is zentor's: at the installation directory's top only, at the
// top of every root, or at any depth below any root.
enum class Kept { AtTheTop, AtARootsTop, Anywhere, Nowhere };

struct NameCase {
    QString name;
    Kept kept;
};

// A package with a file, a folder (a file below it) or a link at the path.
struct Placing {
    const char* what;
    std::function<PayloadBuilder(const QString&)> payload;
    int check;
    QString refusal;
    // What the package puts below the place.
    QString below = {};
};

} // namespace

// A package may take none of the names that zentor makes for itself: it
// would remove or replace the package's file as its own, or stop at it.
// Names that only resemble them are the package's.
TEST(VerifyTool, RefusesEveryNameOfZentorsOwn)
{
    const NameCase names[] = {
        {.name = "zentor.registry", .kept = Kept::AtTheTop},
        {.name = "zentor.registry-journal", .kept = Kept::AtTheTop},
        {.name = "zentor.registry-wal", .kept = Kept::AtTheTop},
        {.name = "zentor.registry-shm", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.new", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.new-journal", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.new-wal", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.new-shm", .kept = Kept::AtTheTop},
        {.name = "Zentor.Registry.NEW", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.readable", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.readable.new", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.readable.new-journal", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.bak", .kept = Kept::AtTheTop},
        {.name = "zentor.registry.bak-wal", .kept = Kept::AtTheTop},
        {.name = ".zentor.registry.bad", .kept = Kept::AtTheTop},
        {.name = ".zentor.registry.bad-journal", .kept = Kept::AtTheTop},
        {.name = "zentor.lock", .kept = Kept::AtTheTop},
        {.name = "tmp", .kept = Kept::AtTheTop},
        {.name = ".zentor-moved-aside", .kept = Kept::AtARootsTop},
        {.name = ".ZENTOR-Moved-Aside", .kept = Kept::AtARootsTop},
        {.name = ".zentor-moved-aside-0123456789abcdef", .kept = Kept::AtARootsTop},
        {.name = ".zentor-moved-aside-", .kept = Kept::AtARootsTop},
        {.name = ".zentor.registry.zentor-unfinished-Ab12Cd", .kept = Kept::Anywhere},
        {.name = ".tool.exe.zentor-unfinished-Ab12Cd", .kept = Kept::Anywhere},
        {.name = ".tool.exe.ZENTOR-UNFINISHED-ab12cd", .kept = Kept::Anywhere},
        {.name = ".zentor-link-Ab12Cd", .kept = Kept::Anywhere},
        {.name = ".tool.exe.kept-Ab12Cd", .kept = Kept::Anywhere},
        {.name = "zentor.registry.old", .kept = Kept::Nowhere},
        {.name = ".zentor-moved-asides", .kept = Kept::Nowhere},
        {.name = "zentor.registry.readable-journal", .kept = Kept::Nowhere},
        {.name = "tool.exe.zentor-unfinished-Ab12Cd", .kept = Kept::Nowhere},
        {.name = ".tool.exe.zentor-unfinished-Ab12C", .kept = Kept::Nowhere},
        {.name = ".zentor-unfinished-Ab12Cd", .kept = Kept::Nowhere},
        {.name = ".zentor-link-Ab12Cd7", .kept = Kept::Nowhere},
        {.name = ".tool.exe.kept-Ab12C", .kept = Kept::Nowhere},
    };
    const Placing placings[] = {
        {.what = "file",
         .payload = [](const QString& path) { return validPayload().add(path, "x"); },
         .check = VerifyTool::FilesList,
         .refusal = "Invalid package structure at %1"},
        {.what = "folder",
         .payload = [](const QString& path) { return validPayload().add(path + "/below", "x"); },
         .check = VerifyTool::FilesList,
         .refusal = "Invalid package structure at %1",
         .below = "/below"},
        {.what = "link",
         .payload = [](const QString& path) { return validPayload().symlinks(QMap<QString, QString>{{path, "x"}}); },
         .check = VerifyTool::PackageSymlinks,
         .refusal = "Invalid symlink path: %1"},
    };
    // The installation directory's top, another root's top, and a folder
    // below that root.
    const struct {
        QString folder;
        bool installationTop;
        bool rootTop;
    } places[] = {{.folder = "data/InstallDirectory/", .installationTop = true, .rootTop = true},
                  {.folder = "data/WindowsDevicesMetadata/", .installationTop = false, .rootTop = true},
                  {.folder = "data/WindowsDevicesMetadata/app/", .installationTop = false, .rootTop = false}};
    PackageFolder folder;
    for (const NameCase& each : names) {
        for (const auto& place : places) {
            const bool refused = each.kept == Kept::Anywhere || (each.kept == Kept::AtTheTop && place.installationTop) ||
                                 (each.kept == Kept::AtARootsTop && place.rootTop);
            const QString path = place.folder + each.name;
            for (const Placing& placing : placings) {
                SCOPED_TRACE((path + " as a " + placing.what).toStdString());
                const QString packagePath = folder.write(signedPackage(placing.payload(path)));
                VerifyTool::Issues expected;
                if (refused)
                    expected.append({placing.check, {placing.refusal.arg(path + placing.below)}});
                EXPECT_EQ(verifierWithOnly({placing.check}).verify(packagePath), VerifyTool::Result(expected));
            }
        }
    }
}

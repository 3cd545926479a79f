#pragma once

#include "event_wait.h"
#include "message_capture.h"
#include "registry/package_registry.h"
#include "registry_test.h"
#include "scoped_environment.h"
#include "step/install_step.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::test {

// Writes the file, making its folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& content);
// The file's content; empty when it cannot be read.
QByteArray readFile(const QString& path);

// The entries below a folder, sorted, relative to it: "a/b" for a file,
// "a/" for a folder, "a -> target" for a link (not followed).
QStringList treeOf(const QString& folder);

// What a test package holds.
struct TestPackage {
    QString name = QStringLiteral("sample");
    QString version = QStringLiteral("1.0.0");
    // "InstallDirectory/bin/a.exe" -> content: the payload's data/ tree.
    QMap<QString, QByteArray> dataFiles{};
    // meta/symlinks: "data/InstallDirectory/bin/l" -> target.
    QMap<QString, QString> symlinks{};
    // meta/actions.json; none when empty.
    QByteArray actionsJson{};
};

// The signed package file, signed with the build's development key (or a key
// of the run's own where a release key is embedded).
QByteArray packageFileBytes(const TestPackage& package);

// "<name>_<version>_any.zentor".
QString packageFileName(const TestPackage& package);

// A scratch registry, an installation directory, a temporary directory and
// a system root of the test's own; packages are written as the download and
// unpack steps leave them: the signed file in "download", its payload
// extracted below "download/zentor-unpacked/<file name>".
class StepTest : public zentor::testing::RegistryTest {
protected:
    StepTest();

    QString installPath(const QString& relative = {}) const;
    QString tempPath(const QString& relative = {}) const;
    // The device-metadata store of the test's system root.
    QString devicesPath(const QString& relative = {}) const;

    // The signed package file and its unpacked tree; the request for both.
    step::InstallStep::InstallRequest prepare(const TestPackage& package) const;

    // Files and links of the installed package as the registry holds them:
    // "<key>/<subpath>", with " (link)" for links; empty when not installed
    // exactly once.
    QStringList recordedFiles(const QString& name) const;
    // The number of action rows of the installed package, over all tables.
    int actionRowCount(const QString& name) const;

    ScopedSystemRoot systemRoot;
    QTemporaryDir work;
    MessageCapture capture;
};

} // namespace zentor::test

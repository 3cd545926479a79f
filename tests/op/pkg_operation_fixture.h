#pragma once

#include "fake_input_output.h"
#include "file_holder.h"
#include "loopback_server.h"
#include "message_capture.h"
#include "op/history_record.h"
#include "op/pkg_operation.h"
#include "registry_test.h"
#include "scoped_environment.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace zentor::test {

// A package the test repository offers.
struct OfferedPackage {
    QString name = QStringLiteral("sample");
    QString version = QStringLiteral("1.0.0");
    // Names of packages it needs, in its meta/package and in the repository list.
    QStringList depends{};
    // "InstallDirectory/bin/a.exe" -> content; one file named after the
    // package and version when empty.
    QMap<QString, QByteArray> dataFiles{};
    // meta/actions.json; none when empty.
    QByteArray actionsJson{};
    // Signed with a key the program does not know.
    bool foreignSignature = false;
};

// A package operation in process, against a registry in its installation
// directory, a temporary directory, a system root of its own and a loopback
// repository that serves signed package files. Every run gets a fresh
// operation over the same front end.
class PkgOperationTest : public zentor::testing::RegistryTest {
protected:
    PkgOperationTest();
    ~PkgOperationTest() override;

    // Builds, serves and lists the package as offered.
    void offer(const OfferedPackage& package);
    // The URL path a package's file is served under.
    static QString servedPath(const QString& name, const QString& version);

    // An operation with the test's registry and directories; configure it,
    // then run it.
    std::unique_ptr<op::PkgOperation> operation() const;
    // Runs the operation to its finished signal; nothing when none came.
    std::optional<bool> run(op::PkgOperation& operation);
    std::optional<bool> install(const QStringList& names);
    std::optional<bool> uninstall(const QStringList& names);
    std::optional<bool> upgrade();
    std::optional<bool> continuePostponed();

    // "name version reason" per installed package, sorted.
    QStringList installed() const;
    // The row of the latest run.
    op::HistoryRecord lastHistory() const;
    // The printed percentages, in order.
    QList<int> progress() const;
    // Entries below the temporary directory ("download/", ...), sorted; not
    // its lock file.
    QStringList tempEntries() const;

    QString installPath(const QString& relative = {}) const;
    QString tempPath() const;

    // Calls the action inside the first front-end call that matches; no
    // arguments match any.
    void onCall(const QString& operation, const QStringList& arguments, std::function<void()> action);

    MessageCapture capture;
    ScopedSystemRoot systemRoot;
    QTemporaryDir temp;
    LoopbackServer server;
    std::shared_ptr<FakeInputOutput> io = std::make_shared<FakeInputOutput>();
};

// A shell script that the package carries as a program.
QByteArray shellScript(const QByteArray& body);

} // namespace zentor::test

#pragma once

#include "step/unpack_step.h"

#include "packages/package_builder.h"

#include <QStringList>
#include <QTemporaryDir>

namespace steptest {

using zentor::PackageName;
using zentor::step::UnpackStep;
using zentor::test::MetaPackage;
using zentor::test::PackageBuilder;
using zentor::test::PayloadBuilder;

// Every signal of an unpack step as a line, in the order of emission:
// "unpacked a", "error a FormatError", "finished".
class UnpackSignals {
public:
    explicit UnpackSignals(UnpackStep& step);

    // Waits for the next finished() unless it came already; false on timeout.
    bool waitForFinished();

    QStringList events;

private:
    UnpackStep& step;
    int finishedSeen = 0;
    int finishedAwaited = 0;
};

// A temporary folder that holds "download/" with the package files and, as
// a neighbour a faulty extraction might write into, "outside/".
class PackageFolder {
public:
    PackageFolder();

    // The package file "download/<fileName>" around the payload.
    QString write(const PayloadBuilder& payload, const QString& fileName = QStringLiteral("a_1.0.0_any.zentor"));
    // The file "download/<fileName>" with these bytes.
    QString writeBytes(const QByteArray& bytes, const QString& fileName = QStringLiteral("a_1.0.0_any.zentor"));

    QString root() const { return dir.path(); }
    QString outside() const { return dir.filePath(QStringLiteral("outside")); }

private:
    QTemporaryDir dir;
};

// Every entry below the folder (links not followed), by its path relative to
// it, sorted; a link shows as "path -> target".
QStringList treeOf(const QString& folder);

} // namespace steptest

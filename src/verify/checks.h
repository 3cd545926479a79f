#pragma once

#include "verify/verify_tool.h"

#include "types/package_properties.h"
#include "types/payload_contents.h"

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pkgverify {

// The checks of VerifyTool, each returning no issue or one issue of its check
// with every message it found, in order.

// Check 0: every path lies under meta/, scripts/ or data/, stays inside the
// package tree, is a plain file and is the only one of its name when letter
// case is ignored, and is installed on or below none of zentor's own entries
// of the installation directory nor at or below a name of zentor's
// temporaries; meta/ holds only the known meta files.
VerifyTool::Issues checkStructure(const QStringList& paths, const QSet<QString>& linkEntries);
// Check 0: meta/sha2sums and meta/package are present.
VerifyTool::Issues checkRequiredMetaFiles(const QStringList& paths);
// Check 1: meta/sha2sums lists every other payload file with its digest.
VerifyTool::Issues checkChecksums(const zentor::PayloadContents& contents);
// Check 3: the properties are present and well formed.
VerifyTool::Issues checkMetadata(const zentor::types::PackageProperties& properties);
// Check 5: Installed-Size equals the total size of the files under data/.
VerifyTool::Issues checkSize(const zentor::PayloadContents& contents);
// Check 2: the package does not depend on itself.
VerifyTool::Issues checkDependencies(const zentor::types::PackageProperties& properties);
// Check 4: the file name carries the package's name, version and architecture.
VerifyTool::Issues checkFileName(const QString& fileName, const zentor::types::PackageProperties& properties);
// Check 8: every link of meta/symlinks lies in the installed tree, below no
// other link of the package, on or below none of zentor's own entries of
// the installation directory and at or below no name of zentor's
// temporaries, points inside the tree (through the package's other links
// too), and takes the place of neither a payload file nor another link;
// letter case is ignored throughout.
VerifyTool::Issues checkSymlinks(const zentor::PayloadContents& contents);
// Check 9: the package manager's own package has no dependencies and no actions.
VerifyTool::Issues checkManagerRequirements(const zentor::PayloadContents& contents);
// Check 4: a package path that is a symbolic link is named after the package.
VerifyTool::Issues checkSymlinkName(const QString& packagePath, const zentor::types::PackageProperties& properties);
// Check 7: the signature signs the bytes [begin, end) of the device.
VerifyTool::Issues checkSignature(QIODevice* device, quint64 begin, quint64 end, const QByteArray& publicKey,
                                  const QByteArray& signature);

} // namespace pkgverify

#pragma once

#include "types/package_properties.h"

#include <QBitArray>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <variant>

namespace pkgverify {

// Decides whether one package file is sound: container, signature, payload,
// properties and file name. Holds only its configuration, so one verifier may
// verify several files in turn; separate verifiers run on separate threads.
class VerifyTool {
public:
    // The numbers are the bits of disabledChecks and the check of an issue.
    enum Check {
        FilesList = 0,
        ChecksumFiles = 1,
        PackageDependency = 2,
        PackageMetadata = 3,
        PackageName = 4,
        PackageSize = 5,
        PackageChecksum = 6, // runs nothing
        PackageSignature = 7,
        PackageSymlinks = 8,
        ManagerRequirements = 9,
    };

    struct Issue {
        int check = 0;
        QStringList messages; // never empty

        bool operator==(const Issue&) const = default;
    };
    using Issues = QVector<Issue>;

    // The file could not be read far enough to be judged.
    struct Error {
        int code = 0; // 2: container unreadable or malformed; 4: payload unreadable
        QString message;

        bool operator==(const Error&) const = default;
    };

    using Result = std::variant<Error, Issues>;

    // Defined below the class: a variant of members with default values
    // cannot be judged default-constructible before the class is complete.
    struct Findings;

    // Every check enabled but ManagerRequirements.
    VerifyTool();

    void setCheckEnabled(int check, bool enabled);
    bool isCheckDisabled(int check) const;
    bool isCheckEnabled(int check) const;
    void enableAllChecks();
    void disableAllChecks();

    // PEM text of the package-signing RSA public key.
    void setPublicKey(const QByteArray& pem);

    // An empty issue list means the package is valid. Changes nothing on disk.
    Result verify(const QString& packagePath) const;
    // The same, with what the package says it is.
    Findings inspect(const QString& packagePath) const;

    // Display name of a check; empty for an unknown number.
    static QString checkName(int check);
    // One block per issue: four blanks, the check's name, ": ", its messages
    // joined by line feeds, and a line feed.
    static QString describeIssues(const Issues& issues);

private:
    QByteArray publicKey;
    QBitArray disabledChecks; // bit n set: check n is skipped
};

// What verify finds, with the properties of a package file whose payload was
// read: none for one that failed its signature or could not be read.
struct VerifyTool::Findings {
    Result result;
    std::optional<zentor::types::PackageProperties> properties;
};

} // namespace pkgverify

#pragma once

#include "verify/verify_tool.h"

#include "packages/package_builder.h"
#include "packages/rsa_keys.h"
#include "qt_printers.h"

#include <QTemporaryDir>

#include <ostream>

namespace pkgverify {

inline void PrintTo(const VerifyTool::Issue& issue, std::ostream* out)
{
    *out << "{check " << issue.check << ", ";
    ::PrintTo(issue.messages, out);
    *out << '}';
}

inline void PrintTo(const VerifyTool::Error& error, std::ostream* out)
{
    *out << "Error{" << error.code << ", " << error.message.toStdString() << '}';
}

} // namespace pkgverify

namespace verifytest {

using pkgverify::VerifyTool;
using zentor::test::MetaPackage;
using zentor::test::PackageBuilder;
using zentor::test::PayloadBuilder;

// The key pair packages are signed with, made once per test run.
const zentor::test::RsaKeyPair& signingKeys();

// The payload of a package that passes every check: the default meta/package
// ("sample", 1.0.0, any) and one two-byte data file.
PayloadBuilder validPayload();

// The payload's package, signed with signingKeys().
PackageBuilder signedPackage(const PayloadBuilder& payload);

// The name packages carry when the test does not care: "sample_1.0.0_any.zentor".
QString validFileName();

// Writes package files into a temporary folder and verifies them.
class PackageFolder {
public:
    QString write(const PackageBuilder& package, const QString& fileName = validFileName()) const;
    QString path(const QString& fileName) const;

private:
    QTemporaryDir dir;
};

// A verifier with only the given checks enabled and the test key set.
VerifyTool verifierWithOnly(std::initializer_list<int> checks);
// A verifier as a new one is, with the test key set.
VerifyTool defaultVerifier();

} // namespace verifytest

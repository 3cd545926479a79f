/*
 * Builds the fixtures the verifier tests share: one signing key pair, a payload and its signed
 * package, package files in a temporary folder, and verifiers holding the key's public half.
 * signedPackage signs with the private PEM and both verifier helpers set the public PEM, so both
 * sides depend on signingKeys() returning the same pair.
 */
#include "verify_fixture.h"

#include <QFile>

namespace verifytest {

const zentor::test::RsaKeyPair& signingKeys()
{
    // A function-local static is built on the first call, once even when several threads call at
    // the same moment, so the key is generated a single time per run.
    static const zentor::test::RsaKeyPair keys = zentor::test::generateRsaKeyPair();
    return keys;
}

PayloadBuilder validPayload()
{
    return PayloadBuilder().metaPackage(MetaPackage{}).dataFile(QStringLiteral("InstallDirectory/bin/tool.exe"), "MZ");
}

PackageBuilder signedPackage(const PayloadBuilder& payload)
{
    return PackageBuilder().payload(payload).signature(signingKeys().privatePem);
}

QString validFileName()
{
    return PackageBuilder::fileName(QStringLiteral("sample"), QStringLiteral("1.0.0"));
}

QString PackageFolder::write(const PackageBuilder& package, const QString& fileName) const
{
    const QString filePath = path(fileName);
    // Throwing stops the test here instead of letting it verify a path with no file behind it.
    if (!package.writeTo(filePath))
        throw std::runtime_error("writing a package failed");
    return filePath;
}

QString PackageFolder::path(const QString& fileName) const
{
    return dir.filePath(fileName);
}

VerifyTool verifierWithOnly(std::initializer_list<int> checks)
{
    VerifyTool tool;
    tool.disableAllChecks();
    for (int check : checks)
        tool.setCheckEnabled(check, true);
    tool.setPublicKey(signingKeys().publicPem);
    return tool;
}

VerifyTool defaultVerifier()
{
    VerifyTool tool;
    tool.setPublicKey(signingKeys().publicPem);
    return tool;
}

} // namespace verifytest

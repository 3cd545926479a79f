#include "verify/signature_check.h"

#include "packages/rsa_keys.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray embeddedKey()
{
    QFile resource(QStringLiteral(":/zentor/keys/public-rsa-key.pem"));
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

} // namespace

// Linked through the verifier's static library, the resource must still be
// there: nothing references it by symbol.
TEST(EmbeddedKey, IsAnRsaPublicKeyInTheProgram)
{
    const QByteArray key = embeddedKey();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_TRUE(pkgverify::loadPublicKey(key));
}

TEST(EmbeddedKey, VerifiesWhatTheDevelopmentPrivateKeySigned)
{
    if (QByteArray(ZENTOR_DEVELOPMENT_SIGNING_KEY).isEmpty())
        GTEST_SKIP() << "a release key is embedded; its private half is not here";
    QFile privateKey(QStringLiteral(ZENTOR_DEVELOPMENT_SIGNING_KEY));
    ASSERT_TRUE(privateKey.open(QIODevice::ReadOnly));
    QByteArray bytes("signed with the development key");
    const QByteArray signature = zentor::test::signSha512(privateKey.readAll(), bytes);
    ASSERT_FALSE(signature.isEmpty());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const auto result = pkgverify::RSAVerifySignature(&device, 0, quint64(bytes.size()), embeddedKey(), signature);
    ASSERT_TRUE(std::holds_alternative<bool>(result));
    EXPECT_TRUE(std::get<bool>(result));
}

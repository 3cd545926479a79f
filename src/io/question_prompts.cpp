/*
 * Builds the login prompts and adds the realm in parentheses only when it is not empty; user
 * "root" in realm "lab" gives "Password for root (in lab)".
 */
#include "io/question_prompts.h"

namespace zentor::io {
namespace {

QString withRealm(const QString& prompt, const QString& realm)
{
    return realm.isEmpty() ? prompt : QStringLiteral("%1 (in %2)").arg(prompt, realm);
}

} // namespace

QString usernamePrompt(const QString& realm)
{
    return withRealm(QStringLiteral("Username"), realm);
}

QString passwordPrompt(const QString& user, const QString& realm)
{
    return withRealm(QStringLiteral("Password for %1").arg(user), realm);
}

} // namespace zentor::io

#pragma once

#include <QString>

// The prompts of the login questions, the same in every front end.
namespace zentor::io {

// "Username", or "Username (in <realm>)" when the realm is not empty.
QString usernamePrompt(const QString& realm);

// "Password for <user>", or "Password for <user> (in <realm>)" when the realm
// is not empty.
QString passwordPrompt(const QString& user, const QString& realm);

} // namespace zentor::io

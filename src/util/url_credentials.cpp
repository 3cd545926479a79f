#include "util/url_credentials.h"

#include <QRegularExpression>

namespace zentor::util {

QString withoutUrlPasswords(const QString& text)
{
    // Scheme, "://", the user name, then ":" and the password up to the last
    // "@" of the authority. A password may hold a stray "@" or a blank (a
    // quoted command-line value); taking out too much beats leaking it.
    static const QRegularExpression credentials(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^/?#@:\s]*):[^/?#]*@)"));
    return QString(text).replace(credentials, QStringLiteral("\\1@"));
}

QStringList withoutUrlPasswords(const QStringList& texts)
{
    QStringList redacted;
    for (const QString& text : texts)
        redacted << withoutUrlPasswords(text);
    return redacted;
}

} // namespace zentor::util

#pragma once

#include <QString>
#include <QStringList>

namespace zentor::util {

// The text with the password taken out of every URL in it that carries one
// ("https://user:secret@host/" becomes "https://user@host/"), for log lines:
// repository URLs may hold credentials, and log files are kept for days.
QString withoutUrlPasswords(const QString& text);
QStringList withoutUrlPasswords(const QStringList& texts);

} // namespace zentor::util

#include "types/own_names.h"

#include <QRegularExpression>

namespace zentor::types {

const QStringList& databaseCompanionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

QString unfinishedFileSuffix()
{
    return QStringLiteral(".new");
}

QString readableCopySuffix()
{
    return QStringLiteral(".readable");
}

QString backupSuffix()
{
    return QStringLiteral(".bak");
}

QString setAsideName(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".bad");
}

QString unfinishedMarker()
{
    return QStringLiteral(".zentor-unfinished-");
}

QString linkTemporaryPrefix()
{
    return QStringLiteral(".zentor-link-");
}

QString keptMarker()
{
    return QStringLiteral(".kept-");
}

QString freshLettersPattern()
{
    return QStringLiteral("[A-Za-z0-9]{%1}").arg(freshLetterCount);
}

bool isOwnTemporaryName(const QString& name)
{
    // A dot and at least one letter of the file's name before a marker; the
    // kept files' six characters were never judged, so none is here either.
    static const QRegularExpression forms(
        QStringLiteral("^(\\..+%1%2|%3%2|\\..+%4.{%5})$")
            .arg(QRegularExpression::escape(unfinishedMarker()), freshLettersPattern(),
                 QRegularExpression::escape(linkTemporaryPrefix()), QRegularExpression::escape(keptMarker()))
            .arg(freshLetterCount),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return forms.match(name).hasMatch();
}

} // namespace zentor::types

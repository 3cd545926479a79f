#include "platform/unfinished_replacements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

void removeUnfinishedReplacements(const QString& path)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    const QRegularExpression temporaryName(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$")
                                               .arg(QRegularExpression::escape(file.fileName())));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!temporaryName.match(name).hasMatch())
            continue;
        const QByteArray leftOver = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        if (::lstat(leftOver.constData(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(leftOver.constData());
    }
}

} // namespace zentor::platform

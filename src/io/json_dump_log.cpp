#include "io/json_dump_log.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::io {
namespace {

// Created owner-only from the start: a file made with the default mode and
// narrowed later could be opened by someone else in between. Always a new
// file: never one that stands there, nor what a link there points to.
int openOwnerOnly(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

JsonDumpLog::JsonDumpLog(const QString& baseDirectory, const QDateTime& startTime)
    : path(filePath(baseDirectory, startTime))
{
    const int fd = openOwnerOnly(path);
    if (fd < 0)
        return;
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Text | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    stream = std::make_unique<QTextStream>(&file);
    stream->setCodec("UTF-8");
}

JsonDumpLog::~JsonDumpLog()
{
    std::lock_guard lock(mutex);
    stream.reset();
    file.close();
}

QString JsonDumpLog::filePath(const QString& baseDirectory, const QDateTime& startTime)
{
    const QString logs = baseDirectory + QDir::separator() + QStringLiteral("logs") + QDir::separator();
    return QStringLiteral("%1json-%2.log").arg(logs, startTime.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

void JsonDumpLog::dump(const QJsonDocument& document, bool received)
{
    std::lock_guard lock(mutex);
    if (!stream)
        return;
    *stream << QStringLiteral("%1 %2%3")
                   .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                        received ? QStringLiteral("<input> ") : QString(),
                        QString::fromUtf8(document.toJson(QJsonDocument::Indented)))
            << '\n'
            << Qt::flush;
}

} // namespace zentor::io

/*
 * Whole-file helpers for the platform tests; a failed ASSERT_TRUE in write returns from write
 * alone, so its caller keeps running after the failure is recorded.
 */
#include "file_contents.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zentor::test {

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace zentor::test

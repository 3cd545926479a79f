#pragma once

#include <QByteArray>
#include <QString>

// Files that the platform tests write and read whole.
namespace zentor::test {

// Writes the file whole; a file that cannot be opened fails the test.
void write(const QString& path, const QByteArray& content);
// What the file holds; "(missing)" when it cannot be read.
QByteArray read(const QString& path);

} // namespace zentor::test

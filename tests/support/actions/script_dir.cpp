/*
 * Writes a small shell script into the temporary folder and makes it executable by its owner.
 */
#include "script_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zentor::testing {

QString ScriptDir::write(const QString& name, const QString& body) const
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Truncate makes writing a name again replace the old body completely.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    // Owner read, write and execute only; without ExeOwner the script could not be run.
    EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return path;
}

} // namespace zentor::testing

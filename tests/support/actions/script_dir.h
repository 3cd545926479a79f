#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zentor::testing {

// A temporary folder of small executable shell scripts.
class ScriptDir {
public:
    // Writes "#!/bin/sh" and the body to an executable file; its path.
    QString write(const QString& name, const QString& body) const;
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

} // namespace zentor::testing

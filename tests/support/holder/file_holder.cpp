#include "file_holder.h"

namespace zentor::test {

FileHolder::FileHolder(const QString& path)
{
    // The shell opens the file before it answers, then becomes the sleeper
    // that keeps it open.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo held; exec sleep 600"), path});
    held = process.waitForReadyRead(10000) && process.readAll().startsWith("held");
}

FileHolder::~FileHolder()
{
    release();
}

bool FileHolder::isHolding() const
{
    return held && process.state() == QProcess::Running;
}

void FileHolder::release()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(10000);
}

} // namespace zentor::test

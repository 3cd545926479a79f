/*
 * Unlinks the open temporary's path unless it has no links already, and turns off QTemporaryFile's
 * own removal once that succeeds.
 */
#include "platform/nameless_file.h"

#include <QFile>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

void dropName(QTemporaryFile& file)
{
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0 || status.st_nlink == 0)
        return;
    if (::unlink(QFile::encodeName(file.fileName()).constData()) == 0)
        file.setAutoRemove(false);
}

} // namespace zentor::platform

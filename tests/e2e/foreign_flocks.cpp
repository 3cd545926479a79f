/*
 * Runs a bash script as the other user through setpriv, with the folders, then "--", then the
 * files as its arguments, and sorts its output lines into held and closed paths until it prints
 * "ready". The shell keeps every descriptor it opened while it waits on read, so its locks last
 * until the destructor kills it. openWayFor is separate from the class: it grants others search
 * permission on each folder from the path up to the temporary root.
 */
#include "foreign_flocks.h"

#include "other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zentor::support {

namespace {

// Opens each path for reading and locks it without waiting; what it holds
// stays held while the shell waits for the end of its input. The folders to
// search come first, then "--", then the files.
const char* const script = R"(take() {
  if exec {fd}<"$1" 2>/dev/null; then
    flock -n -x "$fd" && echo "held $1" || echo "busy $1"
  else
    echo "closed $1"
  fi
}
while [ "$1" != -- ]; do
  while IFS= read -r -d '' path; do take "$path"; done < <(find "$1" -type d -print0 2>/dev/null)
  shift
done
shift
for path in "$@"; do take "$path"; done
echo ready
read line
)";

} // namespace

ForeignFlocks::ForeignFlocks(const QStringList& folders, const QStringList& files)
{
    const QString other = QString::number(otherUser);
    // "foreign-flocks" becomes the script's $0, so the first folder is $1; --clear-groups drops
    // root's supplementary groups.
    process.start("setpriv", QStringList{"--reuid", other, "--regid", other, "--clear-groups", "/bin/bash", "-c",
                                         script, "foreign-flocks"}
                                 + folders + QStringList{"--"} + files);
    // If the shell ends or stays silent for 30 s before "ready", the loop stops with ready false,
    // and isHolding then answers false.
    while (!ready && process.waitForReadyRead(30'000)) {
        while (process.canReadLine()) {
            // chopped(1) drops the newline; "busy" lines go to neither list.
            const QString line = QString::fromUtf8(process.readLine()).chopped(1);
            if (line.startsWith("held "))
                heldPaths << line.mid(5);
            else if (line.startsWith("closed "))
                closedPaths << line.mid(7);
            else if (line == "ready")
                ready = true;
        }
    }
}

ForeignFlocks::~ForeignFlocks()
{
    process.kill();
    process.waitForFinished(10'000);
}

bool ForeignFlocks::isHolding() const
{
    // waitForFinished(0) catches an exit that state() has not noticed yet.
    return ready && process.state() == QProcess::Running && !process.waitForFinished(0);
}

void openWayFor(const QString& path)
{
    const QString top = QDir::cleanPath(QDir::tempPath());
    for (QString folder = QDir::cleanPath(path); folder.startsWith(top); folder = QFileInfo(folder).path()) {
        struct stat status {};
        const QByteArray native = QFile::encodeName(folder);
        // Keeps every existing mode bit and adds only execute for others.
        if (::stat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            ::chmod(native.constData(), (status.st_mode & 07777) | S_IXOTH);
        // Without this, a temporary root of "/" would loop forever, since QFileInfo("/").path() is
        // "/" again.
        if (folder == top)
            break;
    }
}

} // namespace zentor::support

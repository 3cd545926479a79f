/*
 * Checks the account id before the runner's uid, so an unknown account is reported as such even
 * under a root runner; each error text begins with "it" and reads as the end of a sentence about
 * the task.
 */
#include "taskrun/task_account.h"

namespace zentor::taskrun {

std::expected<platform::ProcessIdentity, QString> taskAccount(const QString& userId, unsigned runnerUser)
{
    if (userId != QLatin1String("S-1-5-18"))
        return std::unexpected(QStringLiteral("it runs as the account \"%1\", which this machine does not know")
                                   .arg(userId));
    if (runnerUser != 0)
        return std::unexpected(QStringLiteral("it runs as the local system account, and only a runner that is root "
                                              "runs a task as root"));
    return platform::ProcessIdentity{.uid = 0, .gid = 0, .groups = {}};
}

} // namespace zentor::taskrun

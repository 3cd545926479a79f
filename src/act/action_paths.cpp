/*
 * Checks, right before an action runs, that its installation paths still lead into the
 * installation directory on disk. actionPathStaysInInstallation visits the record the action holds
 * and walks its kind's field descriptions. It passes each InstallPath field to
 * leadsIntoInstallation. That function compares both paths as platform::pathOnDisk gives them.
 */
#include "act/action_paths.h"

#include "platform/path_on_disk.h"
#include "platform/path_steps.h"
#include "util/log_categories.h"

#include <tuple>
#include <type_traits>
#include <variant>

namespace zentor::act {

namespace {

template <class Record, class Field>
bool fieldStaysInInstallation(const Record& record, const Field& field, const QString& installDirectory)
{
    // Only fields whose form is InstallPath are checked. Every other field passes, so a kind with
    // no such field always yields true.
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(field.form)>, types::InstallPath>) {
        const QString& path = record.*field.member;
        if (!leadsIntoInstallation(path, installDirectory)) {
            qCCritical(util::utilLog) << field.form.refusal << path;
            return false;
        }
    }
    return true;
}

} // namespace

bool leadsIntoInstallation(const QString& path, const QString& installDirectory)
{
    // A NUL would end the path that the system gets, which may then name a
    // folder above the one judged ("<dir>/..\0x" as "<dir>/..").
    if (!platform::reachesTheSystemWhole(path))
        return false;
    const QString directory = platform::pathOnDisk(installDirectory);
    const QString onDisk = platform::pathOnDisk(path);
    // A path that resolves to the directory itself is refused; only paths strictly below it pass.
    return onDisk != directory && platform::isSameOrBelow(onDisk, directory);
}

bool actionPathStaysInInstallation(const types::Action& action, const QString& installDirectory)
{
    return std::visit(
        [&]<class Record>(const Record& record) {
            return std::apply(
                [&](const auto&... field) {
                    // The && fold stops at the first refused field, so only that field's refusal
                    // is logged.
                    return (fieldStaysInInstallation(record, field, installDirectory) && ...);
                },
                types::ActionKind<Record>::fields);
        },
        action);
}

} // namespace zentor::act

/*
 * Filters the registering process's environment down to the variables that a scheduled run keeps,
 * by exact names and by prefixes, after two named exceptions are turned away.
 */
#include "winsim/task_environment.h"

#include <algorithm>

namespace zentor::winsim {

namespace {

bool isKept(const QString& name)
{
    static const QStringList names{QStringLiteral("HOME"), QStringLiteral("LANG"), QStringLiteral("LANGUAGE"),
                                   QStringLiteral("TZ")};
    static const QStringList prefixes{QStringLiteral("LC_"), QStringLiteral("XDG_"), QStringLiteral("ZENTOR_")};
    // Checked before the prefixes: both names begin with ZENTOR_ and would otherwise be kept.
    if (name == QLatin1String("ZENTOR_SYSTEM_ROOT") || name == QLatin1String(runningTaskVariable()))
        return false;
    return names.contains(name)
           || std::any_of(prefixes.cbegin(), prefixes.cend(), [&name](const QString& prefix) {
                  return name.startsWith(prefix);
              });
}

} // namespace

const char* runningTaskVariable()
{
    return "ZENTOR_RUNNING_TASK";
}

QStringList taskEnvironment(const QStringList& environment)
{
    QStringList kept;
    for (const QString& variable : environment) {
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        // An entry with no "=" or with "=" first has no name and is dropped; only the first "="
        // splits, so a value may hold more.
        if (equals > 0 && isKept(variable.left(equals)))
            kept.append(variable);
    }
    return kept;
}

} // namespace zentor::winsim

/*
 * Logs the message as fatal under the given category's name, which ends the process.
 */
#include "step/step_fatal.h"

namespace zentor::step {

void fatalInCategory(const QLoggingCategory& category, const char* message)
{
    // "%s" keeps any percent sign in the message from being read as a format directive.
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).fatal("%s", message);
}

} // namespace zentor::step

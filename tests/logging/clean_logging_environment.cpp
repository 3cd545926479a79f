// The environment's logging rules, rules file and message pattern override the
// program's own; they are removed before the application object reads them.
#include <QtGlobal>

namespace {

const bool environmentCleaned = [] {
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
    qunsetenv("QT_MESSAGE_PATTERN");
    return true;
}();

} // namespace

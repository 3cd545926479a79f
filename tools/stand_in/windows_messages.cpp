/*
 * Maps Windows error codes to the texts the played tools print. It searches a fixed table linearly
 * and falls back to a numbered text for codes the table lacks.
 */
#include "windows_messages.h"

#include <array>

namespace zentor::tools {

namespace {

// One row: a Windows error code and the exact text printed for it.
struct ErrorText {
    int code;
    const char* text;
};

// Each code appears once, so the first match found is the only one and row order does not change
// any result.
constexpr std::array errorTexts{
    ErrorText{2, "The system cannot find the file specified."},
    ErrorText{29, "The system cannot write to the specified device."},
    ErrorText{33, "The process cannot access the file because another process has locked a portion of the file."},
    ErrorText{87, "The parameter is incorrect."},
    ErrorText{123, "The filename, directory name, or volume label syntax is incorrect."},
    ErrorText{1055, "The service database is locked."},
    ErrorText{1056, "An instance of the service is already running."},
    ErrorText{1058, "The service cannot be started, either because it is disabled or because it has no enabled "
                    "devices associated with it."},
    ErrorText{1060, "The specified service does not exist as an installed service."},
    ErrorText{1062, "The service has not been started."},
    ErrorText{1073, "The specified service already exists."},
    ErrorText{1075, "The dependency service does not exist or has been marked for deletion."},
    ErrorText{1168, "Element not found."},
    ErrorText{1336, "The access control list (ACL) structure is invalid."},
    ErrorText{1337, "The security ID structure is invalid."},
    ErrorText{1392, "The file or directory is corrupted and unreadable."},
    ErrorText{1639, "Invalid command line argument."},
};

} // namespace

QString windowsErrorText(int code)
{
    for (const auto& entry : errorTexts) {
        if (entry.code == code)
            return QLatin1String(entry.text);
    }
    // A code outside the table, such as 5, yields "Error 5." rather than an empty text.
    return QStringLiteral("Error %1.").arg(code);
}

} // namespace zentor::tools

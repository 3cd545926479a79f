/*
 * Passes both requests to winsim's data-location functions and returns their results unchanged.
 */
#include "util/application_data.h"

#include "winsim/data_location.h"

namespace zentor::util {

std::expected<QString, QString> usableApplicationDataDirectory()
{
    return winsim::usableApplicationDataLocation();
}

std::expected<void, QString> makeLogFolder(const QString& dataDirectory)
{
    return winsim::makeLogFolder(dataDirectory);
}

} // namespace zentor::util

#include "util/application_data.h"

#include "platform/data_location.h"

namespace zentor::util {

QString applicationDataDirectory()
{
    return platform::applicationDataLocation();
}

} // namespace zentor::util

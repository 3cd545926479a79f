#include "util/application_data.h"

#include "winsim/data_location.h"

namespace zentor::util {

QString applicationDataDirectory()
{
    return winsim::applicationDataLocation();
}

} // namespace zentor::util

#pragma once

#include <QString>

namespace zentor::io {

struct JsonIoConfig {
    // Copy every JSON document sent and received into a dump log.
    bool dumpInputOutput = false;
    // The dump log goes into the folder "logs" of this directory; empty: none.
    QString logBaseDirectory;
};

} // namespace zentor::io

#pragma once

#include "io/input_output.h"
#include "io/json_io_config.h"
#include "types/output_format.h"

#include <memory>

namespace zentor::io {

// The front end for the output format of the command line.
std::unique_ptr<InputOutput> createIo(options::OutputFormat format, const JsonIoConfig& config);

} // namespace zentor::io

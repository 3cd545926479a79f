/*
 * Picks the front end for an output format. Both text formats share TextIo and differ only in its
 * flag, while JSON gets JsonIo with its configuration.
 */
#include "io/create_io.h"

#include "io/io_logging.h"
#include "io/json_io.h"
#include "io/text_io.h"

#include <QMetaEnum>

namespace zentor::io {

std::unique_ptr<InputOutput> createIo(options::OutputFormat format, const JsonIoConfig& config)
{
    qCDebug(ioLog) << "Creating IO object for format:"
                   << QMetaEnum::fromType<options::OutputFormat>().valueToKey(static_cast<int>(format));
    switch (format) {
    case options::OutputFormat::AnsiText:
        return std::make_unique<TextIo>(true);
    case options::OutputFormat::PlainText:
        return std::make_unique<TextIo>(false);
    case options::OutputFormat::Json:
        return std::make_unique<JsonIo>(config);
    }
    // Reached only for a value outside the enumeration, such as a cast integer; qFatal ends the
    // process.
    qFatal("Unsupported output format.");
}

} // namespace zentor::io

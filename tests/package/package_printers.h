#pragma once

#include "package/package_file.h"

#include <ostream>

namespace zentor {

// Failure output shows a package reader's error as its code and message.
inline void PrintTo(const PackageFile::Error& error, std::ostream* out)
{
    *out << '{' << error.code << ", \"" << error.message.toStdString() << "\"}";
}

} // namespace zentor

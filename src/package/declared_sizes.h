#pragma once

#include <QString>

#include <optional>

struct QuaZipFileInfo64;

namespace zentor {

// The sizes a payload's entries declare in the central directory, summed
// entry by entry: all of them, and those of the entries below "data/". A
// zip64 record may declare any 64-bit size; an entry whose compressed or
// uncompressed size is no non-negative 64-bit number, or that would carry a
// sum past the largest one, is refused, so that no sum wraps round and
// passes a limit that the payload exceeds.
class DeclaredSizes {
public:
    // Adds the entry's uncompressed size; the error text when it is
    // refused, the sums then staying as they were.
    std::optional<QString> add(const QuaZipFileInfo64& info);

    qint64 total() const { return totalSize; }
    qint64 data() const { return dataSize; }

private:
    qint64 totalSize = 0;
    qint64 dataSize = 0;
};

} // namespace zentor

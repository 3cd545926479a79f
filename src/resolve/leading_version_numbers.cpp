#include "resolve/leading_version_numbers.h"

#include <QVector>

#include <limits>
#include <optional>

namespace zentor::resolve {

namespace {

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

struct Segment {
    int value = 0;
    qsizetype end = 0;
};

// One number from the position on, read as C's strtoull reads it in base 10
// (blanks, then an optional '+', then at least one digit), and kept only
// when it fits an int, as Qt keeps it.
std::optional<Segment> segmentAt(QStringView text, qsizetype at)
{
    while (at < text.size() && isAsciiSpace(text[at].unicode()))
        ++at;
    if (at < text.size() && text[at] == u'+')
        ++at;
    const qsizetype digitsStart = at;
    qint64 value = 0;
    for (; at < text.size() && isDigit(text[at].unicode()); ++at) {
        // Past the largest int the value only has to stay too large.
        if (value <= std::numeric_limits<int>::max())
            value = value * 10 + (text[at].unicode() - u'0');
    }
    if (at == digitsStart || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return Segment{int(value), at};
}

} // namespace

LeadingVersionNumbers leadingVersionNumbers(QStringView version)
{
    QVector<int> segments;
    qsizetype suffixIndex = 0;
    qsizetype at = 0;
    while (const std::optional<Segment> segment = segmentAt(version, at)) {
        segments.append(segment->value);
        suffixIndex = segment->end;
        if (suffixIndex >= version.size() || version[suffixIndex] != u'.')
            break;
        at = suffixIndex + 1;
    }
    return {QVersionNumber(std::move(segments)), suffixIndex};
}

} // namespace zentor::resolve

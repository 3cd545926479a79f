#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

namespace zentor::util {

// A text as a reader of URLs may take it: percent-encoded UTF-8 decoded (and
// "%u" with four hex digits, a UTF-16 unit, as servers of Windows read it)
// and each character in its compatibility form (NFKC), the form IDNA gives a
// host name. "%40", "%EF%BC%A0" (U+FF20) and U+FE6B all read "@", U+FF1A
// reads ":" and U+2A74 "::=", so that a search for "@" or ":" in the reading
// finds each form of them. A text encoded more than once ("%2540") is read
// again until a reading changes nothing, as a chain of readers that each
// decode what the one before handed on would; what is still encoded after
// the last reading that is made ("%25" nested deeper) may be anything, and
// each "%" that begins an encoding there reads "@", as does the circled "a"
// (U+24D0) that a person takes for one. Each character of the reading knows
// where what it was read from begins in the text, so that what the reading
// finds is hidden in the text as it was typed.
class UrlTextReading {
public:
    explicit UrlTextReading(const QString& typed);

    const QString& text() const { return reading; }
    // Where the character at the index of the reading was read from in the
    // typed text; the typed text's length for the reading's length.
    qsizetype typedIndex(qsizetype readIndex) const { return sources.at(readIndex); }

    // Readings made before a text counts as encoded beyond telling: no
    // reader decodes a URL this often, and a bound keeps a long text's
    // reading short.
    static constexpr int maximumReadings = 8;

private:
    QString reading;
    // One index into the typed text for each character of the reading, then
    // the typed text's length.
    QVector<qsizetype> sources;
};

// Whether each "@" of a reading of the query or fragment that follows a
// host and its port stands behind a "=" of its own parameter (the text
// since the last "&", ";", "?" or "#"), as in "?email=me@corp.example": a
// parameter's value, which no reader of URLs takes for a login, where
// "#pw@host/" right after "https://alice" may be, also where a parameter
// follows it ("#pw@host/?e=me@x").
bool eachAtIsAParameterValue(QStringView queryOrFragment);

} // namespace zentor::util

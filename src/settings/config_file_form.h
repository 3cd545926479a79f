#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zentor {

// A line of the configuration file that its reader (INI) does not read as
// written: the reader knows no "#" comment, takes a line of another form for
// an error of the whole file, takes what stands before a "=" for a key
// ("# old = x" is the key "# old"), and runs a quote on into the lines after
// it, whose settings it then loses, as it does the line after a "\" that
// ends a line; it takes a byte order mark for part of the first line
// ("\xEF\xBB\xBFRepositoryUrl" is another key), replaces bytes that are not
// UTF-8, and reads "%55" or "%U0055" in a key as the letter "U".
struct ConfigFileFault {
    enum class Kind {
        ByteOrderMark,    // the file begins with one
        NotUtf8,          // a line that is no comment holds bytes that are not UTF-8
        NotASetting,      // the line is no setting, section, comment or blank
        KeyReadAsAnother, // the key reads as a setting's that it does not show ("Repository%55rl")
        QuoteLeftOpen,    // a double quote of the line closes on no later place of it
        LineJoined,       // the line ends with a "\", which joins the next line to it
    };
    Kind kind;
    int lineNumber; // from 1
    QString line;   // as written, without its line end
    // Whether a line of the file (not a ";" comment) holds a login, which
    // the program does not use while the file is faulty: what the reader
    // makes of the file is not what it says.
    bool holdsLogin = false;
};

// The first fault of the file's bytes; none when every line is blank, a
// comment (";" first), a section ("[General]") or a setting ("key=value",
// whose key holds only what the reader writes in one: ASCII letters and
// digits, "_", "-", ".", "%", "/" and "\", and reads as no setting's key
// unless it is written so), each line that is no comment is UTF-8, every
// double quote closes on its line, no line ends with a "\", and the file
// begins with no byte order mark. What a value holds is the business of the
// setting's reader.
std::optional<ConfigFileFault> configFileFault(const QByteArray& content);

// The fault as the user reads it, after "Error reading configuration
// file.": the line of the file at the path, what it holds (a login in it
// hidden, control characters escaped) and what to do.
QString configFileFaultText(const ConfigFileFault& fault, const QString& path);

} // namespace zentor

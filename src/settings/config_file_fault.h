#pragma once

#include <QString>

namespace zentor {

// A line of the configuration file that does not read as it looks. The file
// is INI, as Qt's settings (QSettings) wrote and read it before, and as
// earlier versions of the program and the users' editors keep it; the
// program reads each line as that reader does, and names each line that the
// reader would take for other text than a person reads there.
struct ConfigFileFault {
    enum class Kind {
        FileBeginsWithByteOrderMark, // the file's first bytes are one
        ByteOrderMark, // the line holds one, which does not show
        NotUtf8,       // a line that is no comment holds bytes that are not UTF-8
        NotASetting,   // the line is no setting, section, comment or blank ("# ..." too)
        Section,       // a section other than "[General]", however written
        KeyForm,       // a key with a character the reader reads otherwise ("/", "\", "%", a blank)
        KeyCase,       // a setting's key in another case, which the reader tells apart
        SetAgain,      // a later line sets the key again, and the reader takes that one
        QuoteLeftOpen, // a double quote that the line does not close runs on into the next lines
        LineJoined,    // a "\" at the line's end joins the next line to it
        CutByComment,  // a ";" after the "=" begins a comment within the value
        Escape,        // an escape that the reader drops or cuts short ("\@", "\x1F600")
        QuoteInValue,  // a double quote within a value, which the reader drops
        HashInValue,   // " #", which looks like a comment and is read as part of the value
        TypedValue,    // a value that the reader takes for data of another type ("@Variant(...)")
    };
    Kind kind;
    int lineNumber; // from 1
    QString line;   // as written, without its line end
    // What the kind names: the part of the line at fault, the key as the
    // reader reads it, or the setting's name.
    QString detail;
    int laterLine = 0; // the line that sets the key again (SetAgain)
};

// The line of the file as shown to the user: the logins of the URLs in it
// taken off, a login that no URL reading takes off
// ("RepositoryUrl=alice:pw@host/") or one that holds a "\" hidden up to
// its last "@" ("http://***@host/").
QString configLineWithoutLogins(const QString& line);

// The fault as the user reads it, after "Error reading configuration
// file.": the line of the file at the path, what it holds (a login in it
// hidden, control characters escaped), what the reader makes of it and how
// to mend the line in the file, which is not written until then; whether
// the file holds a login, which is not used while it is faulty.
QString configFileFaultText(const ConfigFileFault& fault, const QString& path, bool fileHoldsLogin);

} // namespace zentor

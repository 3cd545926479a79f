#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <expected>

namespace zentor {

// A part of a value's text that the INI reader of Qt's settings (QSettings,
// UTF-8), which wrote and read the configuration file before, would take
// for other text than is written there.
struct IniValueFault {
    enum class Kind {
        // A "\" that begins an escape the reader drops with the character
        // after it ("\@"), one that names a character beyond 16 bits, which
        // it cuts ("\x1F600"), or half a character ("\xd800").
        Escape,
        // A double quote within a value rather than around the whole of it
        // ("a"b"c" reads as "abc", "a" b" as "ab").
        Quote,
        // A "#" after a blank, which looks like the start of a comment and
        // is read as part of the value.
        Hash,
        // A value that the reader takes for data of another type
        // ("@Variant(...)", "@ByteArray(...)").
        Typed,
    };
    Kind kind;
    QString written; // the part at fault, as written

    friend bool operator==(const IniValueFault&, const IniValueFault&) = default;
};

// The value that the text after a setting's "=" stands for, as that reader
// reads it: blanks around it dropped, a double-quoted text taken whole,
// escapes of C ("\\", "\"", "\t", "\x41", "\101") taken for what they name,
// texts apart at a "," outside quotes a list of texts, "@@" at the start for
// "@", "@String(...)" for what it holds and "@Invalid()" for no value (a
// null variant). A text is a non-null QString, a list a QStringList. The
// text must be UTF-8 without a byte order mark, and end where the line does
// or where a ";" outside quotes begins a comment: the line's business.
std::expected<QVariant, IniValueFault> readIniValue(const QByteArray& text);

// The text that readIniValue reads back as the value, as that reader writes
// it: a list of two or more texts as they, a ", " between; a list of one as
// that text; anything else as its text ("true" for a boolean). Characters
// outside ASCII are written as UTF-8, all but those that do not show
// (controls, a byte order mark), which are escaped.
QByteArray iniValueText(const QVariant& value);

} // namespace zentor

#include "settings/config_file_fault.h"

#include "types/shown_characters.h"
#include "util/url_credentials.h"

#include <QStringList>

namespace zentor {

namespace {

QString shown(const QString& text)
{
    return types::withUnshownEscaped(configLineWithoutLogins(text));
}

// What the reader makes of the line and how to mend it.
QString whatAndHow(const ConfigFileFault& fault)
{
    using Kind = ConfigFileFault::Kind;
    switch (fault.kind) {
    case Kind::FileBeginsWithByteOrderMark:
    case Kind::ByteOrderMark:
        return QStringLiteral("holds a byte order mark (U+FEFF), which does not show and which its reader takes for "
                              "part of the line: remove it");
    case Kind::NotUtf8:
        return QStringLiteral("holds bytes that are not UTF-8, which its reader takes for \"\uFFFD\": save the file "
                              "as UTF-8");
    case Kind::NotASetting:
        return QStringLiteral("is neither a setting (\"key=value\"), a section (\"[General]\") nor a comment (a line "
                              "that starts with \";\"): start it with \";\" to keep it as a comment, or remove it");
    case Kind::Section:
        if (!fault.detail.isEmpty())
            return QStringLiteral("is a section that its reader takes for \"[General]\" as it is not written: write "
                                  "it as \"[General]\"");
        return QStringLiteral("is a section other than \"[General]\", whose settings the program does not read: "
                              "write \"[General]\" in its place, or remove it with the settings below it");
    case Kind::KeyForm:
        return QStringLiteral("has a key with a character other than ASCII letters, digits, \"_\", \"-\" and \".\", "
                              "which its reader does not read as written (\"/\" and \"\\\" part a group of settings, "
                              "\"%\" begins a character's code)%1: write the key as the setting is named "
                              "(DumpJsonInputOutput, LoggingRules, RepositoryUrl or StderrLogLevel), or remove the "
                              "line")
            .arg(fault.detail.isEmpty() ? QString()
                                        : QStringLiteral(", here \"%1\" that it is not written as").arg(fault.detail));
    case Kind::KeyCase:
        return QStringLiteral("has a key that its reader tells apart from \"%1\" by its case, so that the program "
                              "does not read it: write it as \"%1\"")
            .arg(fault.detail);
    case Kind::SetAgain:
        return QStringLiteral("sets \"%1\", which line %2 sets again, and its reader takes line %2's value alone: "
                              "remove one of the two lines")
            .arg(fault.detail, QString::number(fault.laterLine));
    case Kind::QuoteLeftOpen:
        return QStringLiteral("opens a double quote that it does not close, and its reader takes what follows, the "
                              "lines after it too, for part of the value: close the quote on that line, or put a "
                              "\"\\\" before a quote that belongs to the value");
    case Kind::LineJoined:
        return QStringLiteral("ends with a \"\\\", which its reader drops and takes for joining the next line to this "
                              "one, losing what that line says: remove the \"\\\", or write \"\\\\\" for one that "
                              "belongs to the value");
    case Kind::CutByComment:
        return QStringLiteral("has a \";\" after its \"=\", which its reader takes for the start of a comment, "
                              "dropping the rest of the line: put the value in double quotes, or the comment on a "
                              "line of its own that starts with \";\"");
    case Kind::Escape:
        return QStringLiteral("holds \"%1\", an escape that its reader drops or cuts short: write \"\\\\\" for a "
                              "\"\\\" that belongs to the value")
            .arg(types::withUnshownEscaped(fault.detail));
    case Kind::QuoteInValue:
        return QStringLiteral("has a double quote within its value, which its reader drops: write \"\\\"\" for a "
                              "quote that belongs to the value, or put the whole value in double quotes");
    case Kind::HashInValue:
        return QStringLiteral("has a \"#\" after a blank, which its reader takes for part of the value, not for the "
                              "start of a comment: put the comment on a line of its own that starts with \";\", or "
                              "the value in double quotes");
    case Kind::TypedValue:
        break;
    }
    return QStringLiteral("has a value that its reader takes for data of another type than text (\"%1\"): write "
                          "\"@@\" for a \"@\" that begins a text")
        .arg(shown(fault.detail));
}

} // namespace

QString configLineWithoutLogins(const QString& line)
{
    // A "\" in what a URL reader takes for a login is where readers part: a
    // browser ends the host there, that reader reads on to the last "@", and
    // the file's reader drops it with the character after it. Taken off,
    // such a login leaves a URL that the line does not hold
    // ("http://alice:pw@127.0.0.1\@evil/" shown as "http://evil/"); it is
    // hidden in its place instead, up to the last "@", where nothing of a
    // password shows.
    const QString taken = util::withoutUrlLogins(line);
    const QString text = taken.count(QLatin1Char('\\')) == line.count(QLatin1Char('\\')) ? taken : line;
    return util::withoutUrlLogins(QStringList{text}).first();
}

QString configFileFaultText(const ConfigFileFault& fault, const QString& path, bool fileHoldsLogin)
{
    const QString notWritten = fileHoldsLogin
        ? QStringLiteral("; nothing is written to the file until then, and no login written in it is used")
        : QStringLiteral("; nothing is written to the file until then");
    // A mark that begins the file stands before what its first line shows.
    if (fault.kind == ConfigFileFault::Kind::FileBeginsWithByteOrderMark)
        return QStringLiteral("\"%1\" begins with a byte order mark, which its reader takes for part of line 1 "
                              "(\"%2\"): save the file as UTF-8 without one%3.")
            .arg(path, shown(fault.line), notWritten);
    return QStringLiteral("Line %1 of \"%2\" (\"%3\") %4%5.")
        .arg(QString::number(fault.lineNumber), path, shown(fault.line), whatAndHow(fault), notWritten);
}

} // namespace zentor

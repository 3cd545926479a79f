#pragma once

#include "settings/config_file_fault.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

namespace zentor {

// The configuration file's bytes as the program reads them: line by line,
// as the INI reader of Qt's settings (QSettings::IniFormat, UTF-8), which
// wrote and read the file before, reads each line that reads as it looks,
// and each other line named (ConfigFileFault) and not read.
//
// A line that reads as it looks is blank, a comment (";" first), the
// section "[General]" (a comment after it too), or a setting "key=value":
// the key of ASCII letters and digits, "_", "-" and ".", the value as that
// reader takes it (blanks around it dropped, double quotes around a whole
// text, escapes of C, a "," between the texts of a list; readIniValue),
// UTF-8 without a byte order mark. Keys before the first section are the
// [General] section's, as for that reader; a key set twice has the later
// line's value, as for that reader. A section other than "[General]"
// ("[ General ]", "[general]", "[Settings]") is named; the keys below it are
// the program's settings where that reader takes it for [General], and are
// not otherwise.
class ConfigFileReading {
public:
    // A setting's line: the bytes of the line without its line end, and
    // with it.
    struct SettingLine {
        int lineNumber; // from 1
        qsizetype start;
        qsizetype end;
        qsizetype next; // where the next line begins
    };

    explicit ConfigFileReading(QByteArray bytes);

    const QByteArray& bytes() const { return content; }
    // The faulty lines in the order of the file.
    const QVector<ConfigFileFault>& faults() const { return faultyLines; }
    // Whether a line that is no comment holds a login (a URL's user
    // information), which the program does not use while the file is faulty:
    // what it holds is not what the file reads as.
    bool holdsLogin() const;

    // The value of the setting of the [General] section (a text, a list of
    // texts, or none: a null variant), as the line that sets it last reads;
    // none where that line is faulty.
    QVariant value(const QString& key) const;
    // The fault of the line that sets the key last, where it is faulty.
    std::optional<ConfigFileFault> faultOf(const QString& key) const;
    // The line that sets the key last in the [General] section.
    std::optional<SettingLine> lineOf(const QString& key) const;
    // The file's line end: the first one in it ("\r\n", "\n" or "\r"), "\n"
    // where it has none.
    QByteArray lineEnd() const;

private:
    struct Setting {
        SettingLine line;
        QVariant value;
        std::optional<ConfigFileFault> fault;
    };

    QByteArray content;
    QVector<ConfigFileFault> faultyLines;
    QHash<QString, Setting> settings; // of the [General] section, by key
};

} // namespace zentor

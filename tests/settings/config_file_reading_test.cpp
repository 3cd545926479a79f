#include "case_name.h"
#include "qt_printers.h"
#include "settings/config_file_reading.h"
#include "settings/settings_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string_view>

using namespace std::string_view_literals;
using zentor::ConfigFileFault;
using zentor::ConfigFileReading;
using zentor::SettingsStore;
using Kind = ConfigFileFault::Kind;

namespace {

const QStringList settingKeys{"DumpJsonInputOutput", "LoggingRules", "RepositoryUrl", "StderrLogLevel"};

// The bytes of a literal, a NUL byte among them.
QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)");
}

// A value as a line of text to compare: none, a text, or a list.
std::string described(const QVariant& value)
{
    if (value.isNull())
        return "none";
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList)
        return "list:" + value.toStringList().join('|').toStdString();
    return "text:" + value.toString().toStdString();
}

// What Qt's settings, which wrote and read the file before, read from the
// bytes: from a file of a fresh path, as they keep what they read of a path
// for the whole process.
std::string describedByQt(const QByteArray& content, const QString& key)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("zentor.config");
    writeFile(path, content);
    QSettings qt(path, QSettings::IniFormat);
    qt.setIniCodec("UTF-8");
    return described(qt.value(key));
}

// The file without the lines that set the key: what a change of that key
// leaves as it was.
QByteArray withoutLinesOf(const QByteArray& content, const QString& key)
{
    QByteArray rest;
    static const QRegularExpression lineWithEnd(QStringLiteral("[^\r\n]*(\r\n|\n|\r|$)"));
    const QRegularExpression setting(QStringLiteral("^[ \t]*%1[ \t]*=").arg(key));
    for (QRegularExpressionMatchIterator lines = lineWithEnd.globalMatch(QString::fromLatin1(content));
         lines.hasNext();) {
        const QString line = lines.next().captured();
        if (!setting.match(line).hasMatch())
            rest += line.toLatin1();
    }
    return rest;
}

struct HonestFile {
    const char* name;
    std::string_view content;
    const char* setKey = "StderrLogLevel";
    const char* setTo = "debug";
};

void PrintTo(const HonestFile& file, std::ostream* out)
{
    *out << file.name;
}

class HonestConfigFile : public ::testing::TestWithParam<HonestFile> {};

// A file whose every line reads as it looks is read as Qt's settings read
// it, key by key; set-config --global changes the line of the key it sets,
// or adds one, and leaves every other byte as it was, which Qt's settings
// then read as before.
TEST_P(HonestConfigFile, ReadsAsQtAndChangesOnlyTheLineOfItsKey)
{
    const QByteArray content = bytesOf(GetParam().content);
    QTemporaryDir folder;
    const QString path = folder.filePath("zentor.config");
    writeFile(path, content);

    const ConfigFileReading reading(content);
    ASSERT_TRUE(reading.faults().isEmpty()) << reading.faults().first().lineNumber;
    for (const QString& key : settingKeys + QStringList{"Other.key_1-x"})
        EXPECT_EQ(described(reading.value(key)), describedByQt(content, key)) << key.toStdString();

    const QString key = GetParam().setKey;
    {
        SettingsStore store(path);
        ASSERT_EQ(store.configFileStatus(), SettingsStore::ConfigFileStatus::NoError);
        ASSERT_TRUE(store.setValue(key, QString(GetParam().setTo), SettingsStore::Storage::ConfigFile));
    }
    const QByteArray written = contentOf(path);
    const QByteArray before = withoutLinesOf(content, key);
    const bool keyHadALine = before != content;
    const QByteArray lineEnd = content.contains("\r\n") ? "\r\n" : content.contains('\r') ? "\r" : "\n";
    // A key without a line gets one at the end, after a line end where the
    // file had none; a new file begins with [General], as Qt began one.
    if (content.isEmpty())
        EXPECT_EQ(written, "[General]\n" + key.toLatin1() + "=" + GetParam().setTo + "\n");
    else if (keyHadALine || content.endsWith('\n') || content.endsWith('\r'))
        EXPECT_EQ(withoutLinesOf(written, key), before) << written.toStdString();
    else
        EXPECT_EQ(withoutLinesOf(written, key), before + lineEnd) << written.toStdString();
    EXPECT_EQ(describedByQt(written, key), "text:" + std::string(GetParam().setTo));
    const ConfigFileReading reread(written);
    EXPECT_TRUE(reread.faults().isEmpty());
    for (const QString& other : settingKeys) {
        if (other != key) {
            EXPECT_EQ(described(reread.value(other)), described(reading.value(other))) << other.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HonestConfigFile,
    ::testing::Values(
        HonestFile{.name = "Empty", .content = ""},
        HonestFile{.name = "AsQtWroteIt",
                   .content = "[General]\nDumpJsonInputOutput=true\nLoggingRules=*.debug=false\n"
                              "RepositoryUrl=http://a.example/x/, \"http://b.example/a,b/\"\nStderrLogLevel=info\n"},
        HonestFile{.name = "CommentsBlanksAndOrderKept",
                   .content = "; my settings\n\n  ; indented\n[General] ; the only section\nStderrLogLevel=info\n"
                              "; repositories below\nRepositoryUrl = http://a.example/ \t\n;\xE9 Latin-1 in a comment\n"
                              "; \xEF\xBB\xBF a mark in a comment\n"},
        HonestFile{.name = "KeysBeforeTheSectionAndTwoSections",
                   .content = "LoggingRules=a.debug=true\n[General]\nRepositoryUrl=http://a.example/\n[General]\n"
                              "Other.key_1-x=1\n",
                   .setKey = "RepositoryUrl",
                   .setTo = "http://c.example/"},
        HonestFile{.name = "WindowsLineEndsWithoutAFinalOne",
                   .content = "[General]\r\nStderrLogLevel=warning\r\nLoggingRules=x=1",
                   .setKey = "DumpJsonInputOutput",
                   .setTo = "true"},
        HonestFile{.name = "OldMacLineEnds", .content = "[General]\rStderrLogLevel=warning\r"},
        HonestFile{.name = "QuotesAndEscapes",
                   .content = "RepositoryUrl=\"http://a/;b/\", http://c/\nLoggingRules=\"a \\\" b\", \"c\\\\d\"\n"
                              "StderrLogLevel=\\x69nfo\nOther.key_1-x=\\151\\t\\x41\\x42c\n",
                   .setKey = "LoggingRules",
                   .setTo = "x.debug=true"},
        HonestFile{.name = "Utf8AndWhatOlderVersionsWrote",
                   .content = "RepositoryUrl=http://b\xC3\xBC" "cher.example/, http://b\\xfc\\x63her.example/\n"
                              "StderrLogLevel=PW\\xff20\\x31\n"},
        HonestFile{.name = "TypedTextsAndEmptyValues",
                   .content = "LoggingRules=@@at, @String(x)\nStderrLogLevel=\nDumpJsonInputOutput=@Invalid()\n"
                              "RepositoryUrl=@String(http://h/)\n",
                   .setKey = "RepositoryUrl",
                   .setTo = "http://h/#fragment"},
        HonestFile{.name = "HashWithoutABlankAndAnEqualsSign",
                   .content = "RepositoryUrl=http://h/#top\nLoggingRules=*.debug=false,#x\n"}),
    zentor::test::caseName);

// Each line that the reader would take for other text than it shows is
// named, with its number as an editor counts lines (a NUL byte ends none)
// and what is at fault; the rest of the file is read, and the value of a
// faulty line is none. The keys below a section that the reader takes for
// [General] are read; those below another section are not.
TEST(ConfigFileReading, NamesEachLineThatDoesNotReadAsItLooks)
{
    const struct {
        std::string_view content;
        int lineNumber;
        Kind kind;
        const char* detail = "";
    } faults[] = {
        {.content = "\xEF\xBB\xBF[General]\nA=1\n", .lineNumber = 1, .kind = Kind::FileBeginsWithByteOrderMark},
        {.content = "A=1\nRepositoryUrl=\xEF\xBB\xBFhttp://h/\n", .lineNumber = 2, .kind = Kind::ByteOrderMark},
        {.content = "\xEF\xBB\xBF; comment\n", .lineNumber = 1, .kind = Kind::FileBeginsWithByteOrderMark},
        {.content = "A=1\n\xEF\xBB\xBF[General]\n", .lineNumber = 2, .kind = Kind::ByteOrderMark},
        {.content = "A=1\nRepositoryUrl=http://h/d\xE9p/\n", .lineNumber = 2, .kind = Kind::NotUtf8},
        {.content = "# a comment\n[General]\n", .lineNumber = 1, .kind = Kind::NotASetting},
        {.content = "[General]\n# old = http://b/\n", .lineNumber = 2, .kind = Kind::NotASetting},
        {.content = "[General]\r\n\r\nfree text\r\n", .lineNumber = 3, .kind = Kind::NotASetting},
        {.content = "=value\n", .lineNumber = 1, .kind = Kind::NotASetting},
        {.content = "A=x\0y\nRepositoryUrl\n"sv, .lineNumber = 2, .kind = Kind::NotASetting},
        {.content = "[ General ]\n", .lineNumber = 1, .kind = Kind::Section, .detail = "[General]"},
        {.content = "[General ]\n", .lineNumber = 1, .kind = Kind::Section, .detail = "[General]"},
        {.content = "[\tGeneral]\n", .lineNumber = 1, .kind = Kind::Section, .detail = "[General]"},
        {.content = "[general]\n", .lineNumber = 1, .kind = Kind::Section, .detail = "[General]"},
        {.content = "[General\nA=1\n", .lineNumber = 1, .kind = Kind::Section, .detail = "[General]"},
        {.content = "[General]x\n", .lineNumber = 1, .kind = Kind::Section, .detail = "[General]"},
        {.content = "A=1\n[]\n", .lineNumber = 2, .kind = Kind::Section},
        {.content = "[ ]\n", .lineNumber = 1, .kind = Kind::Section},
        {.content = "[Settings]\n", .lineNumber = 1, .kind = Kind::Section},
        {.content = "[%General]\n", .lineNumber = 1, .kind = Kind::Section},
        {.content = "[Gen;eral]\n", .lineNumber = 1, .kind = Kind::Section},
        {.content = "/RepositoryUrl=http://h/\n", .lineNumber = 1, .kind = Kind::KeyForm},
        {.content = "\\RepositoryUrl=http://h/\n", .lineNumber = 1, .kind = Kind::KeyForm},
        {.content = "a/b=1\n", .lineNumber = 1, .kind = Kind::KeyForm},
        {.content = "Repository%55rl=http://h/\n", .lineNumber = 1, .kind = Kind::KeyForm, .detail = "RepositoryUrl"},
        {.content = "%U0053tderrLogLevel=debug\n", .lineNumber = 1, .kind = Kind::KeyForm, .detail = "StderrLogLevel"},
        {.content = "Stderr Log Level=info\n", .lineNumber = 1, .kind = Kind::KeyForm},
        {.content = "\fStderrLogLevel=debug\n", .lineNumber = 1, .kind = Kind::KeyForm},
        {.content = "repositoryurl=http://h/\n", .lineNumber = 1, .kind = Kind::KeyCase, .detail = "RepositoryUrl"},
        {.content = "STDERRLOGLEVEL=debug\n", .lineNumber = 1, .kind = Kind::KeyCase, .detail = "StderrLogLevel"},
        {.content = "RepositoryUrl=http://a/\n[General]\nRepositoryUrl=http://b/\n", .lineNumber = 1,
         .kind = Kind::SetAgain, .detail = "RepositoryUrl"},
        {.content = "[General]\nRepositoryUrl=\"http://h/\nStderrLogLevel=info\n", .lineNumber = 2,
         .kind = Kind::QuoteLeftOpen},
        {.content = "StderrLogLevel=info\\\nRepositoryUrl=http://h/\n", .lineNumber = 1, .kind = Kind::LineJoined},
        {.content = "A=1\nB=C:\\\\\\", .lineNumber = 2, .kind = Kind::LineJoined},
        {.content = "RepositoryUrl=http://alice:pa;ss@host/\n", .lineNumber = 1, .kind = Kind::CutByComment},
        {.content = "StderrLogLevel=info ; the default is warning\n", .lineNumber = 1, .kind = Kind::CutByComment},
        {.content = "RepositoryUrl=http://h/ # my repo\n", .lineNumber = 1, .kind = Kind::HashInValue,
         .detail = "# my repo"},
        {.content = "LoggingRules=a=1,\t#b\n", .lineNumber = 1, .kind = Kind::HashInValue, .detail = "#b"},
        {.content = "RepositoryUrl=http://alice:k9@127.0.0.1\\@evil:9/r/\n", .lineNumber = 1, .kind = Kind::Escape,
         .detail = "\\@"},
        {.content = "A=\\x\n", .lineNumber = 1, .kind = Kind::Escape, .detail = "\\x"},
        {.content = "A=\\x1F600\n", .lineNumber = 1, .kind = Kind::Escape, .detail = "\\x1F600"},
        {.content = "A=\"\\\xC3\xA9\"\n", .lineNumber = 1, .kind = Kind::Escape, .detail = "\\\u00E9"},
        {.content = "A=\\xd800\n", .lineNumber = 1, .kind = Kind::Escape, .detail = "\\xd800"},
        {.content = "RepositoryUrl=http://alice:k9@h/\\xd800\\x41\n", .lineNumber = 1, .kind = Kind::Escape,
         .detail = "\\xd800"},
        {.content = "A=\\xd83d\\xd83d\\xde00\n", .lineNumber = 1, .kind = Kind::Escape, .detail = "\\xd83d"},
        {.content = "A=\\xd83d\\xde00, b\\xde00\n", .lineNumber = 1, .kind = Kind::Escape, .detail = "\\xde00"},
        {.content = "RepositoryUrl=http://h/\"r\"/\n", .lineNumber = 1, .kind = Kind::QuoteInValue},
        {.content = "A=\"a\" b\n", .lineNumber = 1, .kind = Kind::QuoteInValue},
        {.content = "A=\"a\"\"b\"\n", .lineNumber = 1, .kind = Kind::QuoteInValue},
        {.content = "A=@Variant(\\0\\0\\0\\x7f)\n", .lineNumber = 1, .kind = Kind::TypedValue},
        {.content = "A=a, @Invalid()\n", .lineNumber = 1, .kind = Kind::TypedValue, .detail = "@Invalid()"},
    };
    for (const auto& each : faults) {
        const QByteArray content = bytesOf(each.content);
        SCOPED_TRACE(content.toStdString());
        const ConfigFileReading reading(content);
        ASSERT_EQ(reading.faults().size(), 1);
        const ConfigFileFault& fault = reading.faults().first();
        EXPECT_EQ(fault.kind, each.kind);
        EXPECT_EQ(fault.lineNumber, each.lineNumber);
        if (*each.detail) {
            EXPECT_EQ(fault.detail, QString::fromUtf8(each.detail));
        }
    }

    const ConfigFileReading reading("StderrLogLevel=info ; x\nLoggingRules=a.debug=true\n"
                                    "RepositoryUrl=http://a/\nRepositoryUrl=http://b/ # b\n"
                                    "[ general ]\nDumpJsonInputOutput=true\n[Settings]\nLoggingRules=b=1\n");
    EXPECT_EQ(reading.faults().size(), 5);
    EXPECT_TRUE(reading.value("StderrLogLevel").isNull());
    EXPECT_EQ(reading.value("LoggingRules"), QVariant(QString("a.debug=true")));
    EXPECT_TRUE(reading.value("RepositoryUrl").isNull());
    ASSERT_TRUE(reading.faultOf("RepositoryUrl"));
    EXPECT_EQ(reading.faultOf("RepositoryUrl")->lineNumber, 4);
    EXPECT_EQ(reading.value("DumpJsonInputOutput"), QVariant(QString("true")));
}

// The text names the file, the line and how to mend it there; a login in
// the line is hidden, and a control character cannot break the message.
TEST(ConfigFileReading, TheTextNamesTheLineAndHowToMendIt)
{
    const QString path = "/home/u/.local/share/Hemlund/Varo5 Package Manager/zentor.config";
    const auto textOf = [&path](const char* content, bool holdsLogin = false) {
        const ConfigFileReading reading(content);
        return reading.faults().isEmpty() ? QString("(no fault)")
                                          : zentor::configFileFaultText(reading.faults().first(), path, holdsLogin);
    };
    EXPECT_EQ(textOf("[General]\n\n# my repositories\n"),
              "Line 3 of \"" + path
                  + "\" (\"# my repositories\") is neither a setting (\"key=value\"), a section (\"[General]\") nor a "
                    "comment (a line that starts with \";\"): start it with \";\" to keep it as a comment, or remove "
                    "it; nothing is written to the file until then.");
    EXPECT_EQ(textOf("\xEF\xBB\xBF[General]\n"),
              "\"" + path
                  + "\" begins with a byte order mark, which its reader takes for part of line 1 (\"[General]\"): "
                    "save the file as UTF-8 without one; nothing is written to the file until then.");
    EXPECT_EQ(textOf("[ General ]\n"),
              "Line 1 of \"" + path
                  + "\" (\"[ General ]\") is a section that its reader takes for \"[General]\" as it is not written: "
                    "write it as \"[General]\"; nothing is written to the file until then.");
    EXPECT_EQ(textOf("RepositoryUrl=http://alice:s3cr3tpw@127.0.0.1\\@evil:9/r/\n", true),
              "Line 1 of \"" + path
                  + "\" (\"RepositoryUrl=http://***@evil:9/r/\") holds \"\\@\", an escape that its reader "
                    "drops or cuts short: write \"\\\\\" for a \"\\\" that belongs to the value; nothing is written "
                    "to the file until then, and no login written in it is used.");
    EXPECT_EQ(textOf("RepositoryUrl=http://a/\nRepositoryUrl=http://b/\n"),
              "Line 1 of \"" + path
                  + "\" (\"RepositoryUrl=http://a/\") sets \"RepositoryUrl\", which line 2 sets again, and its "
                    "reader takes line 2's value alone: remove one of the two lines; nothing is written to the file "
                    "until then.");
    EXPECT_EQ(textOf("repositoryurl=http://h/\n"),
              "Line 1 of \"" + path
                  + "\" (\"repositoryurl=http://h/\") has a key that its reader tells apart from \"RepositoryUrl\" "
                    "by its case, so that the program does not read it: write it as \"RepositoryUrl\"; nothing is "
                    "written to the file until then.");

    const struct {
        const char* content;
        const char* shown;
    } hidden[] = {
        {.content = "# old: http://alice:s3cr3tpw@repo.example/varo/", .shown = "(\"# old: http://repo.example/varo/\")"},
        {.content = "RepositoryUrl=alice:s3cr3tpw@h/ ;x", .shown = "(\"RepositoryUrl=***@h/ ;x\")"},
        {.content = "#\tx\x1b[2Jhttp://bob:s3cr3tpw@h/", .shown = "(\"#\\x09x\\x1b[2Jhttp://h/\")"},
        {.content = "RepositoryUrl=http://bob:s3cr3tpw@h/\\xd800", .shown = "(\"RepositoryUrl=http://h/\\xd800\")"},
        {.content = "RepositoryUrl=http://bob:s3cr3tpw@127.0.0.1\\@evil/ ;x", .shown = "(\"RepositoryUrl=http://***@evil/ ;x\")"},
        {.content = "RepositoryUrl=http://bob:s3\\cr3tpw@h/ #x", .shown = "(\"RepositoryUrl=http://***@h/ #x\")"},
    };
    for (const auto& each : hidden) {
        SCOPED_TRACE(each.content);
        const QString text = textOf(each.content);
        EXPECT_TRUE(text.contains(each.shown)) << text.toStdString();
        EXPECT_FALSE(text.contains("s3cr3tpw")) << text.toStdString();
    }
}

} // namespace

#include "qt_printers.h"
#include "settings/config_file_form.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::string_view_literals;
using zentor::ConfigFileFault;
using zentor::configFileFault;
using zentor::configFileFaultText;
using Kind = ConfigFileFault::Kind;

namespace {

// The bytes of a literal, a NUL byte among them.
QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A file reads as written when each line is blank, a ";" comment, a section
// or a setting whose key holds only what the reader writes in one and reads
// as no setting's key that it does not show, each line that is no comment
// is UTF-8, each double quote closes on its line, and no line ends with a
// "\"; the first other line is the fault, numbered as an editor numbers it,
// a NUL byte being no end. A quote left open runs on into the lines after
// it, which the reader takes for part of the value, and so does a "\" at a
// line's end: each named on the line where it runs on, after any line of no
// setting up to there.
TEST(ConfigFileForm, OnlyWhatTheReaderReadsAsWrittenPasses)
{
    const char* readAsWritten[] = {
        "",
        "[General]\nRepositoryUrl=http://a/\n",
        "  \n\t\n; a comment\n   ; indented\n[General]\n  [Other]  \n",
        "LoggingRules=*.debug=false\nStderrLogLevel = info\n",
        "RepositoryUrl=\"http://a/;b\", http://c/\n",
        "a%20b=1\ng\\k=2\nx.y-z_1=3\nsection/key=4\n",
        "[General]\r\nRepositoryUrl=http://a/\r\n",
        "[General]\rRepositoryUrl=http://a/\r",
        "; a \"quote in a comment\nA=x ; \"another\nB=\"a \\\" in quotes\", x\\\"y\n",
        "A=C:\\\\\n; a comment ends with \\\nB=1 ; so does this one \\\nC=2\n",
        "RepositoryUrl=http://h/d\xC3\xA9p\xC3\xB4t/\n; caf\xE9 in Latin-1, a comment\n[General];x\n",
        "Repository%20Url=x\nStderr%2FLogLevel=y\n",
    };
    for (const char* content : readAsWritten)
        EXPECT_EQ(configFileFault(content), std::nullopt) << content;

    const struct {
        std::string_view content;
        int lineNumber;
        std::string_view line;
        Kind kind = Kind::NotASetting;
    } faults[] = {
        {.content = "# a comment\n[General]\n", .lineNumber = 1, .line = "# a comment"},
        {.content = "[General]\n#\nRepositoryUrl=http://a/\n", .lineNumber = 2, .line = "#"},
        {.content = "[General]\n# old = http://b/\n", .lineNumber = 2, .line = "# old = http://b/"},
        {.content = "[General]\n# a \"quote\nRepositoryUrl=http://a/\n", .lineNumber = 2, .line = "# a \"quote"},
        {.content = "[General]\r\n\r\nfree text\r\n", .lineNumber = 3, .line = "free text"},
        {.content = "[General\nStderrLogLevel=info\n", .lineNumber = 1, .line = "[General"},
        {.content = "=value\n", .lineNumber = 1, .line = "=value"},
        {.content = "Stderr Log Level=info\n", .lineNumber = 1, .line = "Stderr Log Level=info"},
        {.content = "\xC2\xA0RepositoryUrl=http://a/\n", .lineNumber = 1, .line = "\u00A0RepositoryUrl=http://a/"},
        {.content = "RepositoryUrl\n", .lineNumber = 1, .line = "RepositoryUrl"},
        {.content = "ok=1\n# first\n# second\n", .lineNumber = 2, .line = "# first"},
        {.content = "# a\nA=\"1\n", .lineNumber = 1, .line = "# a"},
        {.content = "[General]\nRepositoryUrl=\"http://h/\nStderrLogLevel=info\n", .lineNumber = 2,
         .line = "RepositoryUrl=\"http://h/", .kind = Kind::QuoteLeftOpen},
        {.content = "A=\"x;y\r\nB=2\"\r\n", .lineNumber = 1, .line = "A=\"x;y", .kind = Kind::QuoteLeftOpen},
        {.content = "A=1\nB=\"2", .lineNumber = 2, .line = "B=\"2", .kind = Kind::QuoteLeftOpen},
        {.content = "A=\\\nB=\"2\\\"\n", .lineNumber = 1, .line = "A=\\", .kind = Kind::LineJoined},
        {.content = "[Gen\"eral]\nA=1\"\n", .lineNumber = 1, .line = "[Gen\"eral]", .kind = Kind::QuoteLeftOpen},
        {.content = "A=\"1\n# a\n", .lineNumber = 1, .line = "A=\"1", .kind = Kind::QuoteLeftOpen},
        {.content = "A=1\0\nB=\"2\nC=3\n"sv, .lineNumber = 2, .line = "B=\"2", .kind = Kind::QuoteLeftOpen},
        {.content = "A=x\0y\n# b\n"sv, .lineNumber = 2, .line = "# b"},
        {.content = "StderrLogLevel=info\\\nRepositoryUrl=http://h/\n", .lineNumber = 1,
         .line = "StderrLogLevel=info\\", .kind = Kind::LineJoined},
        {.content = "A=1\r\n[Other]\\\r\nB=2\r\n", .lineNumber = 2, .line = "[Other]\\", .kind = Kind::LineJoined},
        {.content = "A=\"x\\\ny\"\n", .lineNumber = 1, .line = "A=\"x\\", .kind = Kind::LineJoined},
        {.content = "A=1\nB=C:\\\\\\", .lineNumber = 2, .line = "B=C:\\\\\\", .kind = Kind::LineJoined},
        {.content = "Repository%55rl=http://h/\n", .lineNumber = 1, .line = "Repository%55rl=http://h/",
         .kind = Kind::KeyReadAsAnother},
        {.content = "A=1\n%U0053tderrLogLevel=debug\n", .lineNumber = 2, .line = "%U0053tderrLogLevel=debug",
         .kind = Kind::KeyReadAsAnother},
        {.content = "\fStderrLogLevel=debug\n", .lineNumber = 1, .line = "\fStderrLogLevel=debug"},
        {.content = "StderrLogLevel\v=debug\n", .lineNumber = 1, .line = "StderrLogLevel\v=debug"},
        {.content = "[Gen;eral]\nStderrLogLevel=debug\n", .lineNumber = 1, .line = "[Gen;eral]"},
        {.content = "A=1\nRepositoryUrl=http://h/d\xE9p/\n", .lineNumber = 2, .line = "RepositoryUrl=http://h/d\uFFFDp/",
         .kind = Kind::NotUtf8},
        {.content = "\xFF\xFE[\0G\0]\0"sv, .lineNumber = 1, .line = "\uFFFD\uFFFD[\0G\0]\0"sv, .kind = Kind::NotUtf8},
    };
    for (const auto& each : faults) {
        SCOPED_TRACE(bytesOf(each.content).toStdString());
        const std::optional<ConfigFileFault> fault = configFileFault(bytesOf(each.content));
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->kind, each.kind);
        EXPECT_EQ(fault->lineNumber, each.lineNumber);
        EXPECT_EQ(fault->line, QString::fromUtf8(each.line.data(), qsizetype(each.line.size())));
    }
}

// A faulty file notes whether a line of it holds a login, which is then not
// used; one in a ";" comment is used by nothing anyway.
TEST(ConfigFileForm, AFaultNotesALoginWrittenInTheFile)
{
    const struct {
        std::string_view content;
        bool holdsLogin;
    } cases[] = {
        {.content = "\xEF\xBB\xBFRepositoryUrl=http://alice:secret@h/r/\n", .holdsLogin = true},
        {.content = "A=\0\n# x\nRepositoryUrl=http://alice:secret@h/r/\n"sv, .holdsLogin = true},
        {.content = "# x\nRepositoryUrl=\"alice:secret@h/r/\n", .holdsLogin = true},
        {.content = "RepositoryUrl=\"http://h/\nLoggingRules=http://bob:pw@h/\n", .holdsLogin = true},
        {.content = "; http://alice:secret@h/r/\n# x\nRepositoryUrl=http://h/r/?to=me@h\n", .holdsLogin = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(bytesOf(each.content).toStdString());
        const std::optional<ConfigFileFault> fault = configFileFault(bytesOf(each.content));
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->holdsLogin, each.holdsLogin);
    }
}

// A byte order mark is named before anything else, with the first line
// that it stands in front of.
TEST(ConfigFileForm, AByteOrderMarkIsAFault)
{
    for (const auto& [content, line] : {std::pair{"\xEF\xBB\xBF[General]\nRepositoryUrl=http://a/\n", "[General]"},
                                        std::pair{"\xEF\xBB\xBFRepositoryUrl=http://a/\n# x\n", "RepositoryUrl=http://a/"},
                                        std::pair{"\xEF\xBB\xBF", ""}}) {
        SCOPED_TRACE(line);
        const std::optional<ConfigFileFault> fault = configFileFault(content);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->kind, Kind::ByteOrderMark);
        EXPECT_EQ(fault->lineNumber, 1);
        EXPECT_EQ(fault->line, QString(line));
    }
}

// The text names the file, the line and what to do; a login in the line is
// hidden, and a control character cannot break the message.
TEST(ConfigFileForm, TheTextNamesTheLineWithoutItsLogin)
{
    const QString path = "/home/u/.local/share/Hemlund/Varo5 Package Manager/zentor.config";
    EXPECT_EQ(configFileFaultText({.kind = Kind::NotASetting, .lineNumber = 3, .line = "# my repositories"}, path),
              "Line 3 of \"" + path
                  + "\" (\"# my repositories\") is neither a setting (\"key=value\"), a section (\"[General]\") nor a "
                    "comment (a line that starts with \";\"): start it with \";\" to keep it as a comment, or remove "
                    "it; nothing is written to the file until then.");
    EXPECT_EQ(configFileFaultText({.kind = Kind::ByteOrderMark, .lineNumber = 1, .line = "[General]"}, path),
              "\"" + path
                  + "\" begins with a byte order mark, which its reader takes for part of line 1 (\"[General]\"): "
                    "save the file as UTF-8 without one; nothing is written to the file until then.");
    EXPECT_EQ(configFileFaultText({.kind = Kind::QuoteLeftOpen, .lineNumber = 2, .line = "A=\"x", .holdsLogin = true},
                                  path),
              "Line 2 of \"" + path
                  + "\" (\"A=\"x\") opens a double quote that it does not close, and its reader takes what follows, "
                    "the lines after it too, for part of the value: close the quote on that line, or put a \"\\\" "
                    "before a quote that belongs to the value; nothing is written to the file until then, and no "
                    "login written in it is used.");
    EXPECT_EQ(configFileFaultText({.kind = Kind::LineJoined, .lineNumber = 4, .line = "StderrLogLevel=info\\"}, path),
              "Line 4 of \"" + path
                  + "\" (\"StderrLogLevel=info\\\") ends with a \"\\\", which its reader drops and takes for "
                    "joining the next line to this one, losing what that line says: remove the \"\\\", or write "
                    "\"\\\\\" for one that belongs to the value; nothing is written to the file until then.");
    EXPECT_EQ(configFileFaultText({.kind = Kind::KeyReadAsAnother, .lineNumber = 2, .line = " Repository%55rl = x"},
                                  path),
              "Line 2 of \"" + path
                  + "\" (\" Repository%55rl = x\") has a key that its reader takes for \"RepositoryUrl\": write it "
                    "as \"RepositoryUrl\", or remove the line; nothing is written to the file until then.");
    EXPECT_EQ(configFileFaultText({.kind = Kind::NotUtf8, .lineNumber = 1, .line = "A=d\uFFFDp"}, path),
              "Line 1 of \"" + path
                  + "\" (\"A=d\uFFFDp\") holds bytes that are not UTF-8, which its reader takes for \"\uFFFD\": "
                    "save the file as UTF-8; nothing is written to the file until then.");

    const struct {
        const char* line;
        const char* shown;
    } hidden[] = {
        {.line = "# old: http://alice:s3cr3tpw@repo.example/varo/", .shown = "(\"# old: http://repo.example/varo/\")"},
        {.line = "RepositoryUrl=alice:s3cr3tpw@h/", .shown = "(\"RepositoryUrl=***@h/\")"},
        {.line = "#\tx\x1b[2Jhttp://bob:s3cr3tpw@h/", .shown = "(\"#\\x09x\\x1b[2Jhttp://h/\")"},
    };
    for (const auto& each : hidden) {
        SCOPED_TRACE(each.line);
        const QString text = configFileFaultText({.kind = Kind::NotASetting, .lineNumber = 1, .line = each.line}, path);
        EXPECT_TRUE(text.contains(each.shown)) << text.toStdString();
        EXPECT_FALSE(text.contains("s3cr3tpw")) << text.toStdString();
    }
}

} // namespace

#include "qt_printers.h"
#include "settings/config_file_form.h"

#include <gtest/gtest.h>

using zentor::ConfigFileFault;
using zentor::configFileFault;
using zentor::configFileFaultText;
using Kind = ConfigFileFault::Kind;

namespace {

// A file reads as written when each line is blank, a ";" comment, a section
// or a setting whose key holds only what the reader writes in one; the
// first other line is the fault, numbered as an editor numbers it.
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
    };
    for (const char* content : readAsWritten)
        EXPECT_EQ(configFileFault(content), std::nullopt) << content;

    const struct {
        const char* content;
        int lineNumber;
        const char* line;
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
    };
    for (const auto& each : faults) {
        SCOPED_TRACE(each.content);
        const std::optional<ConfigFileFault> fault = configFileFault(each.content);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->kind, Kind::NotASetting);
        EXPECT_EQ(fault->lineNumber, each.lineNumber);
        EXPECT_EQ(fault->line, QString::fromUtf8(each.line));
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

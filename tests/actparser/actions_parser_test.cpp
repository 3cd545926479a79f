/*
 * Checks the messages ActionsParser returns for whole documents, JSON syntax errors, files and bad
 * values, under both error modes, through the parse and messages helpers. CollectAll goes on and
 * reports every error, adding "Failed to parse object at index N" after the errors of an object it
 * dropped; StopAtFirst returns only the first message. Results are compared as message lists,
 * where a success and a failure without messages both look empty, so tests that care also check
 * the result itself.
 */
#include "parse_helpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::actparser::test {
namespace {

using Mode = ActionsParser::ErrorMode;

TEST(ActionsParser, DocumentShapes)
{
    // collectAll and stopAtFirst are the message lists expected under each error mode.
    struct Case {
        const char* json;
        QStringList collectAll;
        QStringList stopAtFirst;
    };
    // A number where an object belongs and an object without "action" both give the unknown-type
    // message with an empty name, and kind names are matched with case, so "Debug-Message" is
    // unknown.
    const Case cases[] = {
        {.json = "[]", .collectAll = {}, .stopAtFirst = {}},
        {.json = "{}", .collectAll = {"Invalid root item, must be an array."},
         .stopAtFirst = {"Invalid root item, must be an array."}},
        {.json = "[5]", .collectAll = {"Unknown action type: ", "Failed to parse object at index 0"},
         .stopAtFirst = {"Unknown action type: "}},
        {.json = R"([{"text": "x"}])", .collectAll = {"Unknown action type: ", "Failed to parse object at index 0"},
         .stopAtFirst = {"Unknown action type: "}},
        {.json = R"([{"action": "Debug-Message", "text": "x"}])",
         .collectAll = {"Unknown action type: Debug-Message", "Failed to parse object at index 0"},
         .stopAtFirst = {"Unknown action type: Debug-Message"}},
        // A valid object, an unknown kind, and a kind missing its required key.
        {.json = R"([{"action": "debug-message", "text": "a"}, {"action": "w"}, {"action": "debug-message"}])",
         .collectAll =
             {"Unknown action type: w", "Failed to parse object at index 1", "required field 'text' is missing",
              "Failed to parse object at index 2"},
         .stopAtFirst = {"Unknown action type: w"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(messages(parse(c.json, Mode::CollectAll)), c.collectAll);
        EXPECT_EQ(messages(parse(c.json, Mode::StopAtFirst)), c.stopAtFirst);
    }
    // messages() of "[]" is empty just as for any success, so this asserts a success holding no
    // actions.
    const auto empty = parse("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ActionsParser, SyntaxErrorsCarrySourceAndLineUnlessSwitchedOff)
{
    ActionsParser parser;
    auto result = parser.parse("");
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 1u);
    EXPECT_TRUE(result.error()[0].message.startsWith("Failed to parse as JSON: "));
    EXPECT_EQ(result.error()[0].line, 1);
    EXPECT_EQ(result.error()[0].source, "-");

    result = parser.parse("[\n{\"action\": \"debug-message\"},\n@]");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].line, 3);

    // Errors found after the document was read carry no line.
    result = parser.parse("[\n{\"action\": \"debug-message\"}\n]");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].line, std::nullopt);
    EXPECT_EQ(result.error()[0].source, "-");

    // With location reporting switched off, a syntax error carries neither a line nor a source.
    parser.setReportLocation(false);
    result = parser.parse("[\n\n@");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].line, std::nullopt);
    EXPECT_EQ(result.error()[0].source, "");
}

TEST(ActionsParser, ParseFileChecksTheExtensionAndNamesTheFile)
{
    QTemporaryDir dir;
    // The upper-case name shows the extension check ignores case: the file is parsed and fails on
    // the unknown kind "nope".
    const QString upper = dir.filePath("ACTIONS.JSON");
    QFile file(upper);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"action": "debug-message", "text": "x"}, {"action": "nope"}])");
    file.close();

    ActionsParser parser;
    auto result = parser.parseFile(upper);
    ASSERT_FALSE(result);
    // The source is the path exactly as passed to parseFile.
    EXPECT_EQ(result.error()[0].source, upper);

    ASSERT_TRUE(QFile::copy(upper, dir.filePath("actions.txt")));
    result = parser.parseFile(dir.filePath("actions.txt"));
    // The same content under another extension gives this one message instead of the content's own
    // errors.
    EXPECT_EQ(messages(result), QStringList{"Unsupported actions file extension"});

    result = parser.parseFile(dir.filePath("missing.json"));
    ASSERT_FALSE(result);
    // A file that cannot be found fails with an empty message list.
    EXPECT_TRUE(result.error().empty());
}

TEST(ActionsParser, WordAndValueChecksFollowTheErrorMode)
{
    struct Case {
        const char* object;
        QStringList collectAll;
        QStringList stopAtFirst;
    };
    // A keep-alive error gives the same single message in both modes and no index line; startup
    // words are matched with case, and each unknown permission is reported on its own with no
    // index line. A wrong registry value type or event stage drops the object, and a field of the
    // wrong JSON type names both types, numbers as 'double'.
    const Case cases[] = {
        // Service type and process type errors let the object yield its record
        // when collecting, so no "Failed to parse object" follows them.
        {.object =
             R"({"action": "mac-service", "launchd-label": "l", "target": "t", "type": "x", "process-type": "Fast"})",
         .collectAll = {"Unsupported service type: x", "Unsupported process type: Fast"},
         .stopAtFirst = {"Unsupported service type: x"}},
        {.object =
             R"({"action": "mac-service", "launchd-label": "l", "target": "t", "type": "user_agent", "keep-alive": {}})",
         .collectAll = {"Error in keep_alive option: Keep alive must non-empty object"},
         .stopAtFirst = {"Error in keep_alive option: Keep alive must non-empty object"}},
        {.object = R"({"action": "mac-service", "launchd-label": "l", "target": "t", "type": "user_agent",
             "keep-alive": {"crashed": true, "often": true}})",
         .collectAll = {"Error in keep_alive option: often is not valid key"},
         .stopAtFirst = {"Error in keep_alive option: often is not valid key"}},
        {.object = R"({"action": "mac-service", "launchd-label": "l", "target": "t", "type": "user_agent",
             "keep-alive": {"always": 1}})",
         .collectAll = {"Error in keep_alive option: always must be boolean"},
         .stopAtFirst = {"Error in keep_alive option: always must be boolean"}},
        {.object = R"({"action": "win-service", "target": "t", "name": "n", "startup": "Auto",
             "permissions": ["user-startable", "admin", "root"]})",
         .collectAll = {"Failed to parse service startup type.", "Unknown service permission option.",
                        "Unknown service permission option."},
         .stopAtFirst = {"Failed to parse service startup type."}},
        {.object = R"({"action": "win-registry", "entry": "HKLM/x", "key": "k", "value": 1, "type": "REG_BINARY"})",
         .collectAll = {"Unsupported registry value type: REG_BINARY", "Failed to parse object at index 0"},
         .stopAtFirst = {"Unsupported registry value type: REG_BINARY"}},
        {.object = R"({"action": "win-set-event", "name": "e", "stage": "never"})",
         .collectAll = {"Failed to parse set event action execution stage.", "Failed to parse object at index 0"},
         .stopAtFirst = {"Failed to parse set event action execution stage."}},
        // Schema violations come in the order of the kind's fields.
        {.object = R"({"action": "win-registry", "type": 5, "remove": "yes"})",
         .collectAll =
             {"required field 'entry' is missing", "required field 'key' is missing",
              "required field 'value' is missing", "field 'type' has type 'double' where 'string' is expected",
              "field 'remove' has type 'string' where 'bool' is expected", "Failed to parse object at index 0"},
         .stopAtFirst = {"required field 'entry' is missing"}},
        {.object = R"({"action": "win-registry", "entry": "e", "key": "k", "value": true, "type": "REG_SZ"})",
         .collectAll =
             {"field 'value' has type 'bool' where 'string|double' is expected", "Failed to parse object at index 0"},
         .stopAtFirst = {"field 'value' has type 'bool' where 'string|double' is expected"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const QByteArray json = QByteArray("[") + c.object + "]";
        // Each case goes through a fresh parser per mode, so the two runs share no state.
        EXPECT_EQ(messages(parse(json, Mode::CollectAll)), c.collectAll);
        EXPECT_EQ(messages(parse(json, Mode::StopAtFirst)), c.stopAtFirst);
    }
}

} // namespace
} // namespace zentor::actparser::test

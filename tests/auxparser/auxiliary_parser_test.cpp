/*
 * Checks AuxiliaryParser on device description objects: when it yields no device, how it fills the
 * device record, and which messages each kind of bad input gives under both error modes and from a
 * file. The local parse and messages helpers set the mode on a fresh parser and flatten a failure
 * into its message texts, empty for a success.
 */
#include "auxparser/auxiliary_parser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::auxparser {
namespace {

using Mode = AuxiliaryParser::ErrorMode;

// A fresh parser per call, so the error mode set here carries over to nothing else.
AuxiliaryParser::Result parse(const QByteArray& json, Mode mode = Mode::CollectAll)
{
    AuxiliaryParser parser;
    parser.setErrorMode(mode);
    return parser.parse(json);
}

// Gives an empty list both for a success and for a failure without messages, so tests that tell
// these apart check the result too.
QStringList messages(const AuxiliaryParser::Result& result)
{
    QStringList texts;
    if (!result)
        for (const auto& error : result.error())
            texts << error.message;
    return texts;
}

TEST(AuxiliaryParser, ObjectsWithoutIdsDescribeNoDevice)
{
    // Without an ids key the parse succeeds with no device, even when other keys hold values of
    // the wrong type.
    for (const char* json : {"{}", R"({"device-type": 5, "cooler-names": []})"}) {
        SCOPED_TRACE(json);
        const auto result = parse(json);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->deviceInfo.has_value());
    }
}

TEST(AuxiliaryParser, ReadsTheDeviceRecord)
{
    // The unknown key is ignored, and an empty id object is accepted.
    const auto result = parse(R"({
        "device-type": "cooler", "display-name": "Frost 360", "lister-stage2": "s2",
        "cooler-names": [{"line": 300, "vendor": 2, "pump-version": 3, "radiator-size": 360, "name": "F"}],
        "ids": [{"vid": "1b1c", "pid": 3090, "extra": [1]}, {}],
        "unknown": true})");
    ASSERT_TRUE(result) << messages(result).join('\n').toStdString();
    ASSERT_TRUE(result->deviceInfo);
    const auto& info = *result->deviceInfo;
    EXPECT_EQ(info.device_type, "cooler");
    EXPECT_EQ(info.display_name, "Frost 360");
    EXPECT_EQ(info.lister_stage2, "s2");
    ASSERT_EQ(info.cooler_names.size(), 1);
    // 300 keeps its low eight bits.
    EXPECT_EQ(info.cooler_names[0], (types::Auxiliary::CoolerName{44, 2, 3, 360, "F"}));
    ASSERT_EQ(info.ids.size(), 2);
    // Each id keeps every key of its object, extras included, and keys() lists them sorted.
    EXPECT_EQ(info.ids[0].keys(), (QStringList{"extra", "pid", "vid"}));
    EXPECT_EQ(info.ids[0].value("vid").toString(), "1b1c");
    EXPECT_TRUE(info.ids[1].isEmpty());
}

TEST(AuxiliaryParser, ErrorsInBothModes)
{
    struct Case {
        const char* json;
        QStringList collectAll;
        QStringList stopAtFirst;
    };
    // A non-empty ids list alone makes device-type and display-name required. With both ids and
    // cooler-names empty only the cooler-names message comes, even when collecting, and a
    // non-object in cooler-names gets the same message as a non-object id.
    const Case cases[] = {
        {.json = "[]", .collectAll = {"Invalid root item, must be an object."},
         .stopAtFirst = {"Invalid root item, must be an object."}},
        {.json = R"({"ids": [{}]})",
         .collectAll = {"required field 'device-type' is missing", "required field 'display-name' is missing"},
         .stopAtFirst = {"required field 'device-type' is missing"}},
        {.json = R"({"device-type": "d", "display-name": "n", "ids": []})",
         .collectAll = {"Invalid ids item, can't be empty."}, .stopAtFirst = {"Invalid ids item, can't be empty."}},
        {.json = R"({"device-type": "d", "display-name": "n", "ids": [5]})",
         .collectAll = {"Invalid cooler id item, must be an object."},
         .stopAtFirst = {"Invalid cooler id item, must be an object."}},
        {.json = R"({"device-type": "d", "display-name": "n", "ids": [], "cooler-names": []})",
         .collectAll = {"Invalid cooler-names item, can't be empty."},
         .stopAtFirst = {"Invalid cooler-names item, can't be empty."}},
        {.json = R"({"device-type": "d", "display-name": "n", "ids": [{}], "cooler-names": ["x"]})",
         .collectAll = {"Invalid cooler id item, must be an object."},
         .stopAtFirst = {"Invalid cooler id item, must be an object."}},
        {.json = R"({"device-type": "d", "display-name": "n", "ids": [{}],
             "cooler-names": [{"line": 1, "pump-version": "3", "radiator-size": 1, "name": "c"}]})",
         .collectAll =
             {"required field 'vendor' is missing", "field 'pump-version' has type 'string' where 'double' is expected"},
         .stopAtFirst = {"required field 'vendor' is missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(messages(parse(c.json, Mode::CollectAll)), c.collectAll);
        EXPECT_EQ(messages(parse(c.json, Mode::StopAtFirst)), c.stopAtFirst);
    }
}

TEST(AuxiliaryParser, FileErrorsNameTheFileAndTheLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("aux.data");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\n\"ids\": [\n}");
    file.close();

    AuxiliaryParser parser;
    auto result = parser.parseFile(path);
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 1u);
    EXPECT_TRUE(result.error()[0].message.startsWith("Failed to parse as JSON: "));
    // The source of the error is the path as passed, even with a non-JSON extension.
    EXPECT_EQ(result.error()[0].source, path);
    EXPECT_EQ(result.error()[0].line, 3);

    result = parser.parseFile(dir.filePath("missing.json"));
    ASSERT_FALSE(result);
    // A file that cannot be found fails with an empty message list.
    EXPECT_TRUE(result.error().empty());
}

} // namespace
} // namespace zentor::auxparser

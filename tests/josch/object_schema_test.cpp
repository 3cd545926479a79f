/*
 * Tests ObjectSchema, built by chaining add calls that each return the schema. validate walks the
 * fields in the order they were added and hands each violation's message to a callback, whose
 * answer says whether to stop. validate returns true only when no message was produced. A nested
 * object's messages come before the outer field's own message, type masks combine JsonType bits
 * with |, and unknown fields are not reported.
 */
#include "josch/object_schema.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zentor::josch {
namespace {

QJsonObject json(const char* text)
{
    // Invalid text or a non-object document gives an empty object.
    return QJsonDocument::fromJson(text).object();
}

// Collects every message; answers `stop` to each.
struct Recorder {
    bool stop = false;
    QStringList messages;

    ObjectSchema::ErrorCallback callback()
    {
        // Captures this, so the Recorder must outlive every validate call that uses the callback.
        return [this](const QString& message) {
            messages << message;
            return stop;
        };
    }
};

ObjectSchema stringAndOptionalBool()
{
    // Required string "a" and optional bool "b"; the optional field is still type-checked when
    // present.
    return ObjectSchema().addRequiredField(JsonType::String, "a").addOptionalField(JsonType::Bool, "b");
}

TEST(ObjectSchema, EmptySchemaAcceptsAnyObjectSilently)
{
    Recorder recorder;
    EXPECT_TRUE(ObjectSchema().validate(json(R"({"x": 1, "y": [null]})"), recorder.callback()));
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST(ObjectSchema, ReportsViolationsInFieldOrderAndStopsWhenAsked)
{
    struct Case {
        const char* object;
        bool stop;
        QStringList expected;
    };
    // A null value counts as present with type 'null', not as missing, and JSON numbers have type
    // 'double'. With stop set, the first message ends validation, and unknown fields are ignored.
    const Case cases[] = {
        {.object = "{}", .stop = false, .expected = {"required field 'a' is missing"}},
        {.object = R"({"a": 5, "b": "x"})",
         .stop = false,
         .expected = {"field 'a' has type 'double' where 'string' is expected",
                      "field 'b' has type 'string' where 'bool' is expected"}},
        {.object = R"({"a": 5, "b": "x"})", .stop = true,
         .expected = {"field 'a' has type 'double' where 'string' is expected"}},
        {.object = R"({"a": null})", .stop = false,
         .expected = {"field 'a' has type 'null' where 'string' is expected"}},
        {.object = R"({"a": "", "unknown": 1})", .stop = false, .expected = {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        Recorder recorder{c.stop, {}};
        // The result is true exactly when no message was recorded.
        EXPECT_EQ(stringAndOptionalBool().validate(json(c.object), recorder.callback()), c.expected.isEmpty());
        EXPECT_EQ(recorder.messages, c.expected);
    }
}

TEST(ObjectSchema, MaskOfSeveralTypesAcceptsEachAndNamesThemAll)
{
    const auto schema = ObjectSchema().addRequiredField(JsonType::String | JsonType::Double, "v");
    EXPECT_TRUE(schema.validate(json(R"({"v": "text"})"), {}));
    EXPECT_TRUE(schema.validate(json(R"({"v": 3})"), {}));
    Recorder recorder;
    EXPECT_FALSE(schema.validate(json(R"({"v": true})"), recorder.callback()));
    // The expected part of the message names the whole mask.
    EXPECT_EQ(recorder.messages, QStringList{"field 'v' has type 'bool' where 'string|double' is expected"});
}

TEST(ObjectSchema, NestedViolationComesBeforeTheOuterOneEvenWhenStopping)
{
    const auto inner = ObjectSchema().addRequiredField(JsonType::Double, "x");
    const auto schema = ObjectSchema().addRequiredObject(inner, "pos").addRequiredField(JsonType::String, "n");
    // Even when stopping, the outer "does not adhere" message follows the inner one; only then is
    // the stop answer heeded and "n" skipped.
    for (bool stop : {false, true}) {
        Recorder recorder{stop, {}};
        EXPECT_FALSE(schema.validate(json(R"({"pos": {}})"), recorder.callback()));
        QStringList expected{"required field 'x' is missing", "field 'pos' does not adhere to expected schema"};
        if (!stop)
            expected << "required field 'n' is missing";
        EXPECT_EQ(recorder.messages, expected);
    }

    Recorder recorder;
    // A wrong type for the nested field gives only the type message, without checking the inner
    // schema.
    EXPECT_FALSE(schema.validate(json(R"({"pos": [1], "n": ""})"), recorder.callback()));
    EXPECT_EQ(recorder.messages, QStringList{"field 'pos' has type 'array' where 'object' is expected"});
}

TEST(ObjectSchema, CopiesAreNotChangedByLaterAdditions)
{
    ObjectSchema original;
    original.addOptionalField(JsonType::String, "a");
    // The copy keeps only the optional "a", so a later required "b" affects the original alone.
    const ObjectSchema copy = original;
    original.addRequiredField(JsonType::String, "b");
    EXPECT_TRUE(copy.validate(json("{}"), {}));
    // An empty callback is accepted even when a violation occurs.
    EXPECT_FALSE(original.validate(json("{}"), {}));
}

TEST(ObjectSchema, ValueFormDemandsAnObjectWhateverTheCallbackAnswers)
{
    Recorder recorder;
    // A non-object value fails with a "value has type" message, and the result stays false.
    EXPECT_FALSE(ObjectSchema().validate(QJsonValue(QJsonArray{1}), recorder.callback()));
    EXPECT_FALSE(ObjectSchema().validate(QJsonValue(QJsonValue::Undefined), recorder.callback()));
    EXPECT_EQ(recorder.messages, (QStringList{"value has type 'array' where 'object' is expected",
                                              "value has type 'undefined' where 'object' is expected"}));
    EXPECT_TRUE(ObjectSchema().validate(QJsonValue(QJsonObject()), recorder.callback()));
}

TEST(JsonType, MaskNamesFollowAFixedOrder)
{
    // Names come out as string, array, double, null, object, bool, whatever order the bits are
    // given in. An empty mask gives an empty text, and Undefined maps to the Null bit even though
    // validate names it 'undefined'.
    EXPECT_EQ(typeMaskNames(JsonType::Bool | JsonType::Object | JsonType::Null | JsonType::Double
                            | JsonType::Array | JsonType::String),
              "string|array|double|null|object|bool");
    EXPECT_EQ(typeMaskNames({}), "");
    EXPECT_EQ(typeBit(QJsonValue::Undefined), JsonType::Null);
}

} // namespace
} // namespace zentor::josch

#include "josch/json_values.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zentor::josch {
namespace {

// The stores and the journal that read lists this way refuse a list with
// anything but texts in it rather than read it as something else.
TEST(JsonValues, AListOfTextsIsReadOnlyWhenItHoldsNothingElse)
{
    const struct {
        const char* name;
        QJsonValue json;
        std::optional<QStringList> texts;
    } cases[] = {
        {.name = "texts", .json = QJsonArray{"a", "", "b c"}, .texts = QStringList{"a", "", "b c"}},
        {.name = "no texts", .json = QJsonArray{}, .texts = QStringList{}},
        {.name = "a number among them", .json = QJsonArray{"a", 1}, .texts = std::nullopt},
        {.name = "a null among them", .json = QJsonArray{"a", QJsonValue::Null}, .texts = std::nullopt},
        {.name = "one text", .json = QJsonValue("a"), .texts = std::nullopt},
        {.name = "an object", .json = QJsonObject{{"a", "b"}}, .texts = std::nullopt},
        {.name = "missing", .json = QJsonValue(QJsonValue::Undefined), .texts = std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(jsonStringList(each.json), each.texts);
    }
}

} // namespace
} // namespace zentor::josch

/*
 * Turns the bytes of an auxiliary JSON document into an Auxiliary record. parseDocument checks
 * that the root is an object and hands it to parseObject. parseObject validates the keys with a
 * schema, then reads cooler-names through parseCooler, the two strings, the ids objects and
 * lister-stage2 into a DeviceInfo. A failure is reported through addError or the log's schema
 * callback and returns nothing, so no partly filled record leaves parseObject.
 */
#include "auxparser/auxiliary_parser.h"

#include <QJsonArray>

namespace zentor::auxparser {

using josch::JsonType;
using josch::ObjectSchema;
using types::Auxiliary;

namespace {

// Shared by non-object entries of cooler-names (in parseCooler) and of ids (in parseObject).
const QString notAnObject = QStringLiteral("Invalid cooler id item, must be an object.");

} // namespace

AuxiliaryParser::Result AuxiliaryParser::parseFile(const QString& path)
{
    log.start(path);
    return parseFileContents(path);
}

AuxiliaryParser::Result AuxiliaryParser::parseDocument(const QByteArray& bytes)
{
    // An empty result ends the parse here without adding an error of its own.
    const auto document = log.readDocument(bytes);
    if (!document)
        return failure();
    // A root that is an array or a scalar is refused before any key is looked at.
    if (!document->isObject()) {
        addError(QStringLiteral("Invalid root item, must be an object."));
        return failure();
    }
    if (auto auxiliary = parseObject(document->object()))
        return *auxiliary;
    return failure();
}

// Every error found after the schema ends the object, in either error mode.
std::optional<Auxiliary> AuxiliaryParser::parseObject(const QJsonObject& object)
{
    // Without "ids" the schema is never applied, so other keys, even wrongly typed ones such as
    // {"device-type": 5}, yield an empty record and no error.
    if (!object.contains(QLatin1String("ids")))
        return Auxiliary();

    const auto schema = ObjectSchema()
                            .addOptionalField(JsonType::Array, QStringLiteral("cooler-names"))
                            .addRequiredField(JsonType::String, QStringLiteral("device-type"))
                            .addRequiredField(JsonType::String, QStringLiteral("display-name"))
                            .addRequiredField(JsonType::Array, QStringLiteral("ids"))
                            .addOptionalField(JsonType::String, QStringLiteral("lister-stage2"));
    // The schema only checks types and presence; emptiness of the arrays and the shape of their
    // entries are checked below.
    if (!schema.validate(object, log.schemaCallback()))
        return std::nullopt;

    Auxiliary::DeviceInfo info;
    if (object.contains(QLatin1String("cooler-names"))) {
        const QJsonArray coolers = object.value(QLatin1String("cooler-names")).toArray();
        // The key is optional, but when present it must hold at least one cooler: an empty array
        // is an error, while a missing key is not.
        if (coolers.isEmpty()) {
            addError(QStringLiteral("Invalid cooler-names item, can't be empty."));
            return std::nullopt;
        }
        // The first bad entry returns nothing, so the coolers collected so far in the local info
        // are dropped.
        for (const QJsonValue element : coolers) {
            const auto cooler = parseCooler(element);
            if (!cooler)
                return std::nullopt;
            info.cooler_names << *cooler;
        }
    }

    info.device_type = object.value(QLatin1String("device-type")).toString();
    info.display_name = object.value(QLatin1String("display-name")).toString();

    const QJsonArray ids = object.value(QLatin1String("ids")).toArray();
    if (ids.isEmpty()) {
        addError(QStringLiteral("Invalid ids item, can't be empty."));
        return std::nullopt;
    }
    for (const QJsonValue element : ids) {
        if (!element.isObject()) {
            addError(notAnObject);
            return std::nullopt;
        }
        // Each id object is kept whole as a variant map; its keys and values are not checked.
        info.ids << element.toObject().toVariantMap();
    }

    // When the key is absent, lister_stage2 keeps its default from DeviceInfo.
    if (object.contains(QLatin1String("lister-stage2")))
        info.lister_stage2 = object.value(QLatin1String("lister-stage2")).toString();
    return Auxiliary{info};
}

std::optional<Auxiliary::CoolerName> AuxiliaryParser::parseCooler(const QJsonValue& element)
{
    if (!element.isObject()) {
        addError(notAnObject);
        return std::nullopt;
    }
    const QJsonObject object = element.toObject();
    const auto schema = ObjectSchema()
                            .addRequiredField(JsonType::Double, QStringLiteral("line"))
                            .addRequiredField(JsonType::Double, QStringLiteral("vendor"))
                            .addRequiredField(JsonType::Double, QStringLiteral("pump-version"))
                            .addRequiredField(JsonType::Double, QStringLiteral("radiator-size"))
                            .addRequiredField(JsonType::String, QStringLiteral("name"));
    if (!schema.validate(object, log.schemaCallback()))
        return std::nullopt;

    // Each number keeps the low bits that fit its member.
    const auto number = [&object](const char* key) {
        // The value goes through quint32 so the narrowing casts below wrap modulo the member's
        // size: 300 becomes 44 as a quint8, and -1 becomes 255.
        return static_cast<quint32>(josch::toInt32(object.value(QLatin1String(key))));
    };
    return Auxiliary::CoolerName{
        static_cast<quint8>(number("line")),
        static_cast<quint8>(number("vendor")),
        static_cast<quint16>(number("pump-version")),
        static_cast<quint16>(number("radiator-size")),
        object.value(QLatin1String("name")).toString(),
    };
}

} // namespace zentor::auxparser

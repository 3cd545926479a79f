#pragma once

#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace zentor::josch {

// The texts of a JSON array of texts; no value for anything else.
std::optional<QStringList> jsonStringList(const QJsonValue& json);

} // namespace zentor::josch

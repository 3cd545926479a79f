#pragma once

#include "repocomm/shared_get_metadata_state.h"

#include <QJsonValue>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>
#include <optional>

namespace zentor::repocomm {

// Reads "zentor-metadata.json": setError, or setProgress(100, 100) and
// setResult. It never looks at an abort request.
void parseMetadataJson(const QUrl& baseUrl, std::shared_ptr<SharedGetMetadataState> state,
                       std::shared_ptr<QTemporaryFile> file);

// A JSON number as a byte count, fraction dropped; any other value, and a
// number that is no count (negative, not finite, too large), gives none.
std::optional<quint64> toOptionalSize(const QJsonValue& value);

} // namespace zentor::repocomm

#pragma once

#include "repocomm/list_scope.h"
#include "repocomm/shared_get_metadata_state.h"

#include <QTemporaryFile>
#include <QUrl>

#include <memory>

namespace zentor::repocomm {

// Reads "zentor-metadata.json": setError, or setProgress(100, 100) and
// setResult. It never looks at an abort request. The file is read as a
// stream; the packages that the scope keeps stay in it, and the result's
// list reads each again when asked for (PackageList), so that the file must
// not change meanwhile. All of it is read through the open file, which
// needs no name: an unnamed temporary file goes with the process, however
// that ends.
void parseMetadataJson(const QUrl& baseUrl, const ListScope& scope, std::shared_ptr<SharedGetMetadataState> state,
                       std::shared_ptr<QTemporaryFile> file);

} // namespace zentor::repocomm

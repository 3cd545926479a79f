#pragma once

namespace zentor::repocomm {

// Registers the statements of the meta.db reader (":/sql/get*.sql"). They
// live in this static library, where nothing else would keep the linker from
// dropping them; safe to call more than once, from any thread.
void ensureMetadataQueryResources();

} // namespace zentor::repocomm

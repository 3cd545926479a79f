#pragma once

namespace zentor::registry {

// Registers the schema scripts and pragma files (":/sql/init/",
// ":/sql/pragmas/"). They live in this static library, where nothing else
// would keep the linker from dropping them; safe to call more than once.
void ensureSchemaResources();

} // namespace zentor::registry

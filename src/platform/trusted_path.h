#pragma once

#include <QString>
#include <expected>

namespace zentor::platform {

// Whether nobody but root and the user can change what the absolute path
// leads to: every folder from "/" down to it, and the entry itself, belongs to
// one of them, is no link, and is writable by nobody else (nor by a group
// other than root's). A folder on the way that everyone may write passes when
// it is sticky, as /tmp is: nobody else may then rename or remove what is
// ours in it. Otherwise the text names the first entry that fails, and why.
std::expected<void, QString> checkChangeableOnlyBy(const QString& path, unsigned user);

} // namespace zentor::platform

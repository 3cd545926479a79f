#pragma once

#include <QString>

namespace zentor {

// Whether the text is one maintainer as meta/package gives them: a name, a
// blank and an address in angle brackets ("Jane Doe <jane@example.com>").
// The name is not empty and holds no angle bracket; the address holds an
// "@" with something on either side of it, and no line feed.
//
// Judged in one pass over the text: a value of any make-up takes time in
// proportion to its length, where a pattern that tries every split of the
// address at each "@" took time in proportion to its square.
bool isMaintainerForm(const QString& text);

} // namespace zentor

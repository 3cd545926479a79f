#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zentor::util {

// The ASCII form of a host name written in Unicode, as current IDNA reads it
// (UTS 46 non-transitional processing with the STD3 rules, as browsers read
// a host name): "Bücher.example" is "xn--bcher-kva.example", "faß.example"
// "xn--fa-hia.example" and a fullwidth "ｅｘａｍｐｌｅ" "example". None where
// IDNA refuses the name (a look-alike of "/" or ":", a symbol, "_"), and none
// where it would drop a character that the name shows or hides (a blank,
// U+00AD): the name is then another than the text shows.
std::optional<QString> idnaAsciiHost(QStringView host);

} // namespace zentor::util

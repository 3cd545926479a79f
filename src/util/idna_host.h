#pragma once

#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

namespace zentor::util {

// The ASCII form of a host name written in Unicode, as current IDNA reads it
// (UTS 46 non-transitional processing with the STD3 rules, as browsers read
// a host name): "Bücher.example" is "xn--bcher-kva.example", "faß.example"
// and "FAẞ.example" "xn--fa-hia.example" (the capital sharp s is ß in
// lower case, as Unicode 15.1 maps it, where libidn2 2.3 reads "ss") and a
// fullwidth "ｅｘａｍｐｌｅ" "example". Where IDNA refuses the name, why, as a
// clause that names what it refuses: a character it does not take (a
// look-alike of "/" or ":", a symbol, "_"), one it takes only beside others
// (contextRuleBreach), a label that begins with "-" or is too long; also
// where it would drop a character that the name shows or hides (a blank,
// U+00AD): the name is then another than the text shows.
std::expected<QString, QString> idnaAsciiHost(QStringView host);

// Why a host written in ASCII names another than IDNA would give for what
// it shows: a label in IDNA's ASCII form ("xn--...") that stands for no
// name, for one that IDNA refuses (a middle dot that is not between two
// "l", a letter that it maps to another) or for one that it writes
// otherwise, as a clause that names the label and what it stands for; none
// where each such label is the ASCII form of its own name, as most hosts
// hold none.
std::optional<QString> asciiFormFault(QStringView host);

} // namespace zentor::util

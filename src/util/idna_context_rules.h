#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zentor::util {

// The rules by which IDNA takes a character into a host name's label only
// beside others (RFC 5892, Appendix A, the CONTEXTO characters), which
// libidn2 leaves out of its reading: a middle dot (U+00B7) only between two
// "l" (Catalan "col·legi"), a Greek keraia (U+0375) only before a Greek
// letter, a Hebrew geresh or gershayim (U+05F3, U+05F4) only after a Hebrew
// letter, a katakana middle dot (U+30FB) only in a label that holds
// Hiragana, Katakana or Han, and the Arabic-Indic digits (U+0660 to U+0669)
// never in one label with the extended ones (U+06F0 to U+06F9). Elsewhere
// each is a look-alike of what it is not: "host·example" reads as
// "host.example", a single name. The label is one of a name in Unicode as
// IDNA maps it (in lower case, "Ｌ" read as "l"); why it breaks a rule, as a
// clause ("its host holds ..."); none where it breaks none.
std::optional<QString> contextRuleBreach(QStringView label);

} // namespace zentor::util

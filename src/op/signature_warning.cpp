#include "op/signature_warning.h"

#include "io/input_output.h"

#include <QVariant>

namespace zentor::op {

namespace {

// A dynamic property of the front-end object: it lives exactly as long as the
// front end the warning went to.
constexpr char shownProperty[] = "zentorSignatureCheckDisabledShown";

} // namespace

void showSignatureCheckDisabled(io::InputOutput& io)
{
    if (io.property(shownProperty).toBool())
        return;
    io.setProperty(shownProperty, true);
    io.printWarning(QStringLiteral("signature validation is disabled"));
}

} // namespace zentor::op

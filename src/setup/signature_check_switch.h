#pragma once

namespace zentor::op {

// Whether package signatures are verified: yes unless the option
// "no-signature-check" or the environment's ZENTOR_NO_SIGNATURE_CHECK says
// otherwise, which is logged as a warning. The environment is always read.
bool isSignatureCheckEnabled(bool noSignatureCheck);

} // namespace zentor::op

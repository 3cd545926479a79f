#pragma once

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Tells the user that package signatures go unchecked, once per front end:
// an upgrade that hands over to the self-upgrade says it once, not twice.
void showSignatureCheckDisabled(io::InputOutput& io);

} // namespace zentor::op

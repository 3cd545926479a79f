#pragma once

namespace zentor::act {

// What an action executor reports. The actions step asks for a restart of the
// system when ok is false or rebootRequired is true.
struct ActionResult {
    // Carried out, or nothing was needed.
    bool ok = false;
    // The effect needs a restart; only drivers ask for one.
    bool rebootRequired = false;

    bool operator==(const ActionResult&) const = default;
};

} // namespace zentor::act

#pragma once

#include <QString>

namespace zentor::step {

// A text as a step's failure reason: the front end shows a reason inside a
// sentence of its own ("Failed to install: <reason>."), so a full stop that
// ends the text (a registry's or a package reader's message) goes.
QString withoutFullStop(const QString& text);

} // namespace zentor::step

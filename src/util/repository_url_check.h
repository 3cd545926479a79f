#pragma once

#include "util/plain_url.h"

#include <QString>

namespace zentor::util {

// How to write a URL that the reading of URLs (readPlainUrl) refuses so that
// it is taken: what the refusals of values and arguments add after their
// outcome.
QString repositoryUrlMend();

// The message that refuses the text as a repository URL for the fault, its
// login hidden, ending in what the refusal leaves ("nothing was stored.").
QString repositoryUrlRefusal(const QString& text, UrlFault fault, const QString& outcome);

} // namespace zentor::util

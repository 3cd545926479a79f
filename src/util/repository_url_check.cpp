/*
 * Builds the texts that refuse a repository URL: a fixed hint on how to write one that is taken,
 * and a refusal message made from the text, the fault and the outcome.
 */
#include "util/repository_url_check.h"

#include "util/url_credentials.h"

namespace zentor::util {

QString repositoryUrlMend()
{
    return QStringLiteral("a URL is used as it is typed: the scheme http, https or file (a host name alone is taken "
                          "for http), a host (in ASCII, or a name in Unicode that IDNA takes, such as "
                          "\"b\u00FCcher.example\"), a port of digits alone, \"[\" closed by \"]\", no control, format "
                          "or invisible character, no blank but the ASCII one and no \"\\\" (write it \"%5C\"), and "
                          "each \"@\", \":\", \"/\", \"?\" and \"#\" of a user name or password written as \"%40\", "
                          "\"%3A\", \"%2F\", \"%3F\" and \"%23\"");
}

QString repositoryUrlRefusal(const QString& text, UrlFault fault, const QString& outcome)
{
    // The text goes through refusedUrlText before it is quoted, and urlFaultText words the fault.
    return QStringLiteral("The repository URL \"%1\" %2; %3").arg(refusedUrlText(text), urlFaultText(fault), outcome);
}

} // namespace zentor::util

#include "registry/readable_copy_redactions.h"

#include "registry/registry_names.h"
#include "util/plain_url.h"
#include "util/url_credentials.h"
#include "util/url_text_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <expected>
#include <optional>
#include <string_view>

namespace zentor::registry {

namespace {

// Whether the reading of a URL's text (util/url_text_reading) may find an
// "@" in the text, and so a login, told from its UTF-8 bytes: ASCII other
// than "@" and "%" reads as itself, and every encoding begins with a "%"
// ("%40", "%2540", "%u0040", "%EF%BC%A0"), so only a text with an "@", a "%"
// or a character beyond ASCII (U+FF20, U+FE6B, U+24D0...) may.
bool mayReadAnAt(std::string_view utf8)
{
    return std::any_of(utf8.cbegin(), utf8.cend(),
                       [](char byte) { return uchar(byte) >= 0x80 || byte == '@' || byte == '%'; });
}

// A location or a setting's value as the copy shows it. A URL that the
// program fetches from is shown as update and set-config store it now,
// without the user information it may carry, so that the other user's search
// lists its package and get-config its repository as the owner's do; any
// other text with its login hidden, however it holds it: it is fetched from
// nowhere. A value that holds no "@" (a log level, a logging rule) is no
// concern of this.
QString urlShown(const QString& stored)
{
    // A login ends at an "@": without one in its reading, the location holds
    // none, and the judging below, which costs more, is left out for most of
    // the locations that the condition takes in ("%20").
    if (!util::UrlTextReading(stored).text().contains(QLatin1Char('@')))
        return stored;
    const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(stored);
    if (!url)
        return util::refusedUrlText(stored);
    return url->userInfo().isEmpty() ? stored : url->toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

// Every value: the table holds one operation at most.
bool anyValue(std::string_view)
{
    return true;
}

// The command line as logs and the history show it, where its words hold a
// login; nothing where they hold none.
std::optional<QString> shownWhereItHoldsALogin(const QStringList& words)
{
    const QString shown = util::commandLineWithoutLogins(words);
    if (shown == words.join(QLatin1Char(' ')))
        return std::nullopt;
    return shown;
}

// The restart command's words joined with ";", a word of them shown whole
// where they hold a login.
QString joinedCommandShown(const QString& stored)
{
    return shownWhereItHoldsALogin(stored.split(QLatin1Char(';'))).value_or(stored);
}

// The restart command's words as a JSON array (an edited text that is no
// array of texts judged as one word), as an array of the one word shown where
// they hold a login.
QString commandWordsShown(const QString& stored)
{
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    const QJsonArray array = document.array();
    const bool allTexts = document.isArray()
        && std::all_of(array.cbegin(), array.cend(), [](const QJsonValue& word) { return word.isString(); });
    QStringList words;
    if (allTexts) {
        for (const QJsonValue word : array)
            words << word.toString();
    } else {
        words << stored;
    }
    const std::optional<QString> shown = shownWhereItHoldsALogin(words);
    if (!shown)
        return stored;
    return QString::fromUtf8(QJsonDocument(QJsonArray{*shown}).toJson(QJsonDocument::Compact));
}

} // namespace

std::vector<dovrel4::util::CopyRedaction> loginsHiddenInCopy()
{
    return {
        {.table = table::repositoryInfo,
         .column = column::location,
         .mayChange = mayReadAnAt,
         .redacted = urlShown},
        {.table = table::settings,
         .column = column::value,
         .mayChange = mayReadAnAt,
         .redacted = urlShown},
        {.table = table::postponedPkgOperations,
         .column = column::restartFrontendCmd,
         .mayChange = anyValue,
         .redacted = joinedCommandShown},
        {.table = table::postponedPkgOperations,
         .column = column::restartFrontendArgs,
         .mayChange = anyValue,
         .redacted = commandWordsShown},
    };
}

} // namespace zentor::registry

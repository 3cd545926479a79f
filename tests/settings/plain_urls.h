#pragma once

#include "util/plain_url.h"

#include <QStringList>
#include <QUrl>
#include <QVector>

#include <gtest/gtest.h>

// The URLs that the texts are, read as the command line and set-config read
// them (util::readPlainUrl); a text that is none fails the test.
inline QVector<QUrl> plainUrls(const QStringList& texts)
{
    QVector<QUrl> urls;
    for (const QString& text : texts) {
        const std::expected<QUrl, zentor::util::UrlFault> url = zentor::util::readPlainUrl(text);
        EXPECT_TRUE(url.has_value()) << text.toStdString();
        if (url)
            urls.append(*url);
    }
    return urls;
}

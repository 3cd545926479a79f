#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVector>

#include <optional>

namespace zentor::util {

// Deletes the symbolic link at path itself, dangling or not, never what it
// points to; its stored target, exactly as written, when it went. A path that
// holds no link is left alone.
std::optional<QString> removeSymbolicLink(const QString& path);

// The links of a package taken out of the way, each with the target stored
// in it, so that they can be made again as they were should the package stay.
class RemovedLinks {
public:
    // Restoring logs in the category.
    explicit RemovedLinks(const QLoggingCategory& category);

    // Removes the link at path (removeSymbolicLink) and keeps it; false when
    // no link was there or it could not be deleted.
    bool remove(const QString& path);
    // Makes every kept link again, in the order they were removed, with the
    // folder it lay in should that have gone; true when all are back.
    bool restore() const;

private:
    struct Link {
        QString path;
        QString target;
    };

    const QLoggingCategory& category;
    QVector<Link> links;
};

} // namespace zentor::util

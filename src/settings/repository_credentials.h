#pragma once

#include "platform/owner_only_lock.h"
#include "settings/repository_logins.h"
#include "util/url_credentials.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

#include <expected>
#include <functional>
#include <optional>

namespace zentor {

// Where repository URLs are stored, as a credentials file's entry names it
// (RepositoryCredentials), with the URLs stored there.
struct StoredUrls {
    QString storedIn;
    QVector<QUrl> urls;
};

// The credentials file "zentor.credentials" beside the configuration file:
// the logins of repositories, kept out of everything that other users may
// read (the registry, the configuration file, the logs). Only the user who
// runs the program may read or change it (mode 0600): a link or another
// user's file at its path is refused, and a file of ours that others could
// read is made owner-only before it is read.
//
// A JSON object whose "repositories" array holds one object per repository:
//
//     {"repositories": [{"url": "https://repo.example/varo/", "user": "alice", "password": "secret",
//                        "usedBy": ["zentor.config", "/opt/varo/zentor.registry"]}]}
//
// A repository is its URL without a login: scheme, host, port and a path
// ending in "/" (see repositoryOf). Its login serves every URL of the same
// scheme, host and port whose path lies below that path. A server that
// refuses the login asks the user for the password, the user name filled in.
//
// The file serves every installation of the user, and a change of
// repository URLs sees only the configuration file and the registry of its
// own installation. So an entry's "usedBy" names where URLs of its
// repository are stored: the configuration file ("zentor.config", the one
// beside this file) and the registry of each installation (its file). A
// change notes the places that use an entry before it stores its URLs
// (record), and takes off, once they are stored, each place it sees that
// uses the entry no longer (forgetWhereUnused); the entry goes with the last
// place. A change killed between the two leaves what the next change that
// sees the same places completes: no login stays that nothing forgets, and
// none goes that a place it sees still uses. A login's entry without
// "usedBy" (older versions wrote none) may serve installations that no
// change sees: it is given no places and stays, also when a change puts
// another login in its place, until the user takes it out of the file or
// gives it a "usedBy" of its own. An entry that logs nobody in serves none,
// and is given places as any other.
//
// A URL is written fully encoded ("a%20b"), as any URL that can be stored
// reads back; older versions wrote it decoded ("a b"), which reads as well.
// An entry that logs nobody in (no URL that reads, no user name, a password
// that is no text) costs only itself: it is said in the log, kept as it
// stands, and goes when its URL is set again with a login, or as a login
// goes when no place uses it. What the file holds beyond what is read here
// (other keys of the file or of an entry) is written back as it stands.
//
// A change touches only the entries it is about: every other stays as the
// file holds it, in its place. Of several entries for one repository (a
// file edited by hand), the last serves, and a new login for the repository
// goes into that one; the others stay.
class RepositoryCredentials {
public:
    static const QString fileName;

    // The file of the application data directory; empty when that directory
    // may not be used.
    static QString defaultFilePath();

    // An empty path stands for no file: nothing is known, nothing can be kept.
    explicit RepositoryCredentials(QString filePath);

    QString filePath() const { return path; }

    // Held by a change of the file, or of the configuration file beside it,
    // from its reading to its writing: two runs that change it at once (of
    // one installation or of two) would each write what it read before the
    // other's change, and one change would be lost. The lock file beside it
    // is one that only its owner can open (platform::OwnerOnlyLock): only the
    // user's own runs wait for it.
    class Lock {
    private:
        friend class RepositoryCredentials;
        explicit Lock(platform::OwnerOnlyLock held) : held(std::move(held)) {}
        platform::OwnerOnlyLock held;
    };
    // Waits while another run changes the file (a minute at the most); the
    // reason when it cannot be taken. Once it is held, what changes of the
    // file killed half-way left beside it goes (under the lock none is
    // half-way; see platform::removeUnfinishedReplacements).
    std::expected<Lock, QString> lock() const;

    // The login of the repository that the URL lies in; of several, the one
    // with the longest path. An error text when the file cannot be used.
    std::expected<std::optional<util::Login>, QString> loginFor(const QUrl& url) const;

    // How "usedBy" names the configuration file beside this file.
    static const QString configFilePlace;

    // Keeps each login for its repository (a URL whose login, query and
    // fragment do not count), in place of the one it had, and adds to each
    // entry (but a login's that has no "usedBy") the places of uses whose
    // URLs lie in its repository. The file is written only when this changes
    // it.
    std::expected<void, QString> record(const Lock& lock, const QVector<RepositoryLogin>& logins,
                                        const QVector<StoredUrls>& uses) const;

    // Takes each place of stored off every entry that names it and in whose
    // repository none of the place's URLs lies, and forgets an entry that
    // this leaves without a place; an entry that names none of them, or
    // whose URL cannot be read, stays.
    std::expected<void, QString> forgetWhereUnused(const Lock& lock, const QVector<StoredUrls>& stored) const;

private:
    // One entry of the file, in the file's order.
    struct Entry {
        QUrl repository{}; // repositoryOf its URL; invalid when its URL cannot be read
        std::optional<util::Login> login{}; // none: it logs nobody in
        // As the file holds it: its other keys go back with it, also when
        // its login is replaced.
        QJsonValue stored{};
        // An entry of a login without "usedBy" (older versions wrote none),
        // as the file was read.
        bool withoutRecordOfPlaces = false;
    };
    struct Contents {
        // The file's object, written back with its repositories replaced.
        QJsonObject document;
        QVector<Entry> entries;
    };

    // The logins of the entries, the last of a repository serving it.
    static RepositoryLogins loginsOf(const Contents& contents);
    // Puts the login into the entry of the repository that serves it, or
    // into a new one at the end, and drops the entries of the repository
    // that log nobody in.
    static void put(Contents& contents, const RepositoryLogin& login);
    // Visits each entry whose URL reads, as the file holds it (its object),
    // with its repository; what the visit changes in the object is written,
    // and an entry for which it returns true goes.
    static void forEachEntry(Contents& contents, const std::function<bool(const Entry&, QJsonObject&)>& visit);
    std::expected<Contents, QString> read() const;
    std::expected<void, QString> write(const Lock& lock, const Contents& contents) const;

    QString path;
};

} // namespace zentor

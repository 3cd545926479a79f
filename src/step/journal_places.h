#pragma once

#include "step/change_record.h"
#include "step/place_roots.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::step {

// A place that a journal entry names outside.
struct PlaceOutside {
    // As the entry names it.
    QString path;
    // For a file that the entry moves, the temporary folder of the run that
    // wrote it, when the file lies in one other than this run's: the nearest
    // folder above it that holds a run's lock file and is no installation
    // directory (it holds no registry). As the entry names it.
    std::optional<QString> otherTemporaryFolder{};
};

// Whether the folder is the temporary folder of a run: one that holds a run's
// lock file and is no installation directory (which holds a registry too).
bool isTemporaryFolderOfARun(const QString& folder);

// The first name that undoing the record would give the system as a place
// (where its files move between, the links it makes and removes, the targets
// of those it makes again, the folders it makes, a retirement's folder) and
// that the system cannot take as one plain place (see platform/path_steps.h):
// a NUL would end it early, a control character is in no name that a run
// writes, a part too long is no name at all. Nothing when all are plain.
std::optional<QString> unplainName(const ChangeRecord& record);

// Judges, on disk, whether an entry of the installation journal names only
// places that a run of this installation works in: the installation
// directory (not zentor's own entries there, but for its folder of what runs
// move aside), the other directory roots, and the temporary folder. An entry
// naming anything else is none that this installation's runs wrote, and
// undoing it would move, remove or link what is not the installation's. A
// place is judged as undoing reaches it: a moved file by where its batch's
// folder lies on disk and its path below that as named, a link or a folder
// by where its root lies (PlaceRoots) and its path below as named. A link on
// the way below (another user's, put into a folder of the installation that
// every user may add to) leads undoing nowhere, and so changes no judgement.
// A folder that a move batch names and that is gone is no place that undoing
// touches, nor is a link or a folder below none of the roots in a folder
// that is gone (isInAGoneFolder): where the installation lay before it was
// moved. It judges entries whose names are plain (see unplainName).
class JournalPlaces {
public:
    // The roots are the caller's, and outlive the object.
    JournalPlaces(const QString& installDir, const QString& tempDir, PlaceRoots& roots);

    // The first path of the record that lies elsewhere: the places its files
    // move between (but in a folder that is gone), the links it makes and
    // removes and where the links it would make again lead, the folders it
    // makes (but in a folder that is gone, below none of the roots), and a
    // retirement's folder. Nothing when all lie within.
    std::optional<PlaceOutside> placeOutside(const ChangeRecord& record);

private:
    // Whether the path, below the folder as named, lies within once the
    // folder is taken where it lies on disk.
    bool holdsBelow(const QString& folder, const QString& path);
    // Whether where the path leads, every link on its way followed, lies within.
    bool holdsTarget(const QString& path);
    bool liesWithin(const QString& onDisk);
    QString folderOnDisk(const QString& folder);
    // A run moves files only between the installation's directories and its
    // temporary folder, which it locks with its lock file: another run's
    // temporary folder is found by that file.
    static std::optional<QString> temporaryFolderAbove(const QString& path);

    PlaceRoots& roots;
    QString installation;
    QString temporary;
    QString movedAside;
    // Folder as named to folder on disk: an entry's files share few folders.
    QHash<QString, QString> folders;
};

} // namespace zentor::step

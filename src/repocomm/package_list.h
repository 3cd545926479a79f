#pragma once

#include "repocomm/error.h"
#include "types/repository_package.h"

#include <QStringView>
#include <QVector>

#include <expected>
#include <initializer_list>
#include <memory>

namespace zentor::repocomm {

// The packages of one repository's metadata in the order they were read.
// The list holds them, or the metadata file that they are read from again
// one at a time, with only the three fields that order the merged list at
// hand: a list of a million packages then takes memory for those alone.
// Copies share the packages.
class PackageList {
public:
    // Where the packages are.
    class Source {
    public:
        virtual ~Source() = default;
        virtual qsizetype size() const = 0;
        virtual QStringView name(qsizetype index) const = 0;
        virtual QStringView version(qsizetype index) const = 0;
        virtual QStringView architecture(qsizetype index) const = 0;
        // The whole package; an error when it can no longer be read.
        virtual std::expected<RepositoryPackage, Error> read(qsizetype index) const = 0;
    };

    PackageList();
    PackageList(QVector<RepositoryPackage> packages);
    PackageList(std::initializer_list<RepositoryPackage> packages);
    explicit PackageList(std::shared_ptr<const Source> source);

    qsizetype size() const { return source->size(); }
    bool isEmpty() const { return size() == 0; }
    QStringView name(qsizetype index) const { return source->name(index); }
    QStringView version(qsizetype index) const { return source->version(index); }
    QStringView architecture(qsizetype index) const { return source->architecture(index); }
    std::expected<RepositoryPackage, Error> at(qsizetype index) const { return source->read(index); }

    // Package by package: for tests and small lists.
    friend bool operator==(const PackageList& left, const PackageList& right);

private:
    std::shared_ptr<const Source> source;
};

} // namespace zentor::repocomm

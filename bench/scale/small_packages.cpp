/*
 * Makes, for each k from 0 to count - 1, a signed zentor package and a Debian package that carry
 * the same readme bytes. The constructor creates the folder and then loops, writing either file
 * only when it is absent; zentorFile and debFile supply the paths for both the existence check and
 * the writers, so a later construction on the same folder reuses what is there.
 */
#include "small_packages.h"

#include "debian_package.h"
#include "offered_list.h"

#include "packages/package_builder.h"
#include "packages/rsa_keys.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace zentor::bench {

namespace {

QByteArray contentOf(int k)
{
    // Both package kinds call this, so they hold identical bytes. For k = 7 it gives "small
    // package 7", a newline, 1000 'x' and a newline: 14 + 1 + 1 + 1000 + 1 = 1017 bytes.
    return QByteArray("small package ") + QByteArray::number(k) + '\n' + QByteArray(1000, 'x') + '\n';
}

void writeZentorPackage(int k, const QByteArray& key, const QString& path)
{
    const QString name = OfferedList::smallName(k);
    test::PayloadBuilder payload;
    payload.metaPackage(test::MetaPackage{.name = name, .version = QStringLiteral("1.0.0")});
    payload.dataFile(QStringLiteral("InstallDirectory/%1/readme.txt").arg(name), contentOf(k));
    // Any failure to build or write the signed package ends the benchmark, so a half-written file
    // never counts as present on the next run.
    if (!test::PackageBuilder().payload(payload).signature(key).writeTo(path))
        qFatal("cannot write %s", qPrintable(path));
}

void writeDebianPackage(int k, const QString& folder, const QString& path)
{
    const QString name = OfferedList::smallName(k);
    const QString tree = folder + QStringLiteral("/tree-") + name;
    // Clears whatever an earlier run left under this name, so the tree holds only the readme.
    QDir(tree).removeRecursively();
    QFile file(tree + QStringLiteral("/readme.txt"));
    if (!QDir().mkpath(tree) || !file.open(QIODevice::WriteOnly) || file.write(contentOf(k)) < 0)
        qFatal("cannot write %s", qPrintable(file.fileName()));
    // Closing flushes QFile's buffer, so the readme is complete on disk before buildDebianPackage
    // reads the tree.
    file.close();
    const QString staging = folder + QStringLiteral("/staging-") + name;
    buildDebianPackage(name, tree, contentOf(k).size(), staging, path);
    QDir(staging).removeRecursively();
}

} // namespace

SmallPackages::SmallPackages(const QString& folder, int count) : folder(folder)
{
    const QByteArray key = test::developmentSigningKey();
    // An empty key stops the benchmark before any package is written.
    if (key.isEmpty())
        qFatal("the benchmark signs with the development key; a release key is embedded");
    if (!QDir().mkpath(folder))
        qFatal("cannot make %s", qPrintable(folder));
    std::printf("writing %d small packages into %s...\n", count, qPrintable(folder));
    // Flushed so that the message appears before the loop, even when stdout is piped.
    std::fflush(stdout);
    for (int k = 0; k < count; ++k) {
        if (!QFile::exists(zentorFile(k)))
            writeZentorPackage(k, key, zentorFile(k));
        if (!QFile::exists(debFile(k)))
            writeDebianPackage(k, folder, debFile(k));
    }
}

QString SmallPackages::zentorFile(int k) const
{
    return folder + QLatin1Char('/') + OfferedList::smallFileName(k);
}

QString SmallPackages::debFile(int k) const
{
    return folder + QStringLiteral("/%1_1.0.0_all.deb").arg(OfferedList::smallName(k));
}

} // namespace zentor::bench

#include "unpack_fixture.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSignalSpy>

namespace steptest {

UnpackSignals::UnpackSignals(UnpackStep& step) : step(step)
{
    QObject::connect(&step, &UnpackStep::unpacked, [this](const PackageName& name) { events << "unpacked " + name; });
    QObject::connect(&step, &UnpackStep::error, [this](const PackageName& name, UnpackStep::Error error) {
        events << "error " + name + " " + QMetaEnum::fromType<UnpackStep::Error>().valueToKey(int(error));
    });
    QObject::connect(&step, &UnpackStep::finished, [this] {
        events << "finished";
        ++finishedSeen;
    });
}

bool UnpackSignals::waitForFinished()
{
    ++finishedAwaited;
    if (finishedSeen < finishedAwaited) {
        QEventLoop loop;
        QObject::connect(&step, &UnpackStep::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return finishedSeen >= finishedAwaited;
}

PackageFolder::PackageFolder()
{
    QDir(dir.path()).mkpath(QStringLiteral("download"));
    QDir(dir.path()).mkpath(QStringLiteral("outside"));
}

QString PackageFolder::write(const PayloadBuilder& payload, const QString& fileName)
{
    return writeBytes(PackageBuilder().payload(payload).build(), fileName);
}

QString PackageFolder::writeBytes(const QByteArray& bytes, const QString& fileName)
{
    const QString path = dir.filePath(QStringLiteral("download/") + fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("PackageFolder: cannot write %s", qPrintable(path));
    return path;
}

QStringList treeOf(const QString& folder)
{
    const QDir root(folder);
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString path = root.relativeFilePath(info.filePath());
        entries << (info.isSymLink() ? path + " -> " + info.symLinkTarget() : path);
    }
    entries.sort();
    return entries;
}

} // namespace steptest

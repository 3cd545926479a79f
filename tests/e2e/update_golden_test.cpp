// The update of several repositories compared with a recorded run: the
// messages of the JSON front end, the progress values of the storing phase
// and every stored row. The repositories are generated with the cases the
// merge and the metadata reader must keep: equal packages in one repository
// and across repositories, versions that tie or not (1.0.0, 1.0.0-beta)
// and versions that the package check refuses (1.0, 3, 1.2.3.4.5.6.7.8,
// 1.0.0+build, left out with a warning), architectures to keep and to
// skip, names in several scripts (those that the package check refuses, "App",
// "a b", "tool-ü", left out with a warning), escapes, duplicate keys,
// values of the wrong type, push records. The
// recording is tests/e2e/golden/update-three-repositories.txt; write it anew
// with ZENTOR_WRITE_GOLDEN=1 only when a change of the output is meant.
#include "e2e_support.h"
#include "repository_suite.h"

#include "background_server.h"
#include "registry/package_registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

const QString goldenFile = QStringLiteral(ZENTOR_E2E_GOLDEN_DIR "/update-three-repositories.txt");

// A deterministic sequence of choices.
class Choices {
public:
    explicit Choices(quint32 seed) : state(seed) {}
    int below(int bound)
    {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(bound));
    }
    template <class T>
    const T& of(const QList<T>& list)
    {
        return list.at(below(int(list.size())));
    }

private:
    quint32 state;
};

QByteArray quoted(const QString& text)
{
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// One package object as a repository might write it, keys in varying order.
QByteArray packageObject(Choices& choose, int repository, int index, const QString& architecture)
{
    static const QStringList names{"app", "App", "\xc3\x84pp", "lib", "zebra", "tool-\xc3\xbc", "emoji-\xf0\x9f\x98\x80",
                                   "a b", "lib2", "codec"};
    static const QStringList versions{"1.0", "1.0.0", "1.0.0-beta", "2.0", "10.0", "1.2.3.4.5.6.7.8", "0.9",
                                      "1.0.0+build", "3", "2.0.0"};
    const QStringList architectures{"any", architecture, "win32-release-x86", architecture.toUpper()};
    const QString name = choose.of(names) + (choose.below(3) == 0 ? "-x" : "");
    QList<QByteArray> members{
        "\"name\":" + quoted(name),
        "\"version\":" + quoted(choose.of(versions)),
        "\"architecture\":" + quoted(choose.of(architectures)),
        "\"filename\":" + quoted(QStringList{"p%1-%2.zentor", "sub/p%1-%2.zentor", "../up/p%1-%2.zentor",
                                             "https://cdn.example/p%1-%2.zentor", "q p%1-%2.zentor"}
                                     .at(choose.below(5))
                                     .arg(repository)
                                     .arg(index)),
        "\"title\":{\"en\":" + quoted(name + " title") + ",\"de\":\"Titel \\u00e9\\n\\\"q\\\"\"}",
        "\"description\":{\"en\":" + quoted("Line one\nline two " + QString::number(index))
            + ",\"fr\":3,\"it\":true,\"es\":null,\"pt\":[1]}",
        "\"maintainers\":[\"Ann <ann@example>\",7]",
        "\"license\":" + QByteArray(choose.below(4) == 0 ? "null" : "\"MIT\""),
        "\"homepage\":" + QByteArray(choose.below(3) == 0 ? "[]" : "\"https://home.example/a b\""),
    };
    const QList<QByteArray> sizes{"12", "12.7", "\"12\"", "-5", "0", "5000000000", "null"};
    if (choose.below(5) != 0)
        members << "\"download-size\":" + choose.of(sizes);
    if (choose.below(5) != 0)
        members << "\"install-size\":" + choose.of(sizes);
    QList<QByteArray> dependencies;
    for (int count = choose.below(4); count > 0; --count) {
        const QList<QByteArray> forms{R"({"name":"lib","op":">=","version":"1.0"})", R"({"name":"codec"})",
                                      R"({"name":"zebra","op":"=","version":"2"})", R"({"op":"<","name":"app"})",
                                      R"({"version":"1","name":"x","op":"!="})", R"("not an object")"};
        dependencies << choose.of(forms);
    }
    members << "\"dependencies\":[" + dependencies.join(',') + "]";
    if (choose.below(6) == 0)
        members << "\"name\":" + quoted(name + "-again"); // a later key wins
    if (choose.below(6) == 0)
        members << R"("unknown":{"deep":[1,{"x":null}]})";
    for (int swap = 0; swap < 8; ++swap)
        members.swapItemsAt(choose.below(int(members.size())), choose.below(int(members.size())));
    return "{" + members.join(',') + "}";
}

QByteArray repositoryDocument(int repository, int count, const QByteArray& push, const QString& architecture)
{
    Choices choose(quint32(7 + repository));
    QList<QByteArray> packages;
    for (int index = 0; index < count; ++index)
        packages << packageObject(choose, repository, index, architecture);
    // The same package twice in one repository: the first one stays.
    packages << packages.at(3);
    return "{\"push\":" + push + ",\"packages\":[\n" + packages.join(",\n") + "\n]}";
}

// The merged run's output: the messages of the JSON front end but progress,
// then the progress values of the storing phase (from 50 on, each once),
// then every stored row but the settings (which hold the loopback ports),
// with the registry's architecture written as <arch> and the server's scheme,
// host and port as <server>; one line each, line breaks in texts written as \n.
QStringList recordedRun(const RunResult& result, const QString& registryFile, const QString& architecture,
                        const QString& server)
{
    QStringList lines;
    QStringList progress;
    for (const QJsonObject& message : jsonMessages(result.standardOutput)) {
        if (message["method"] != "progress") {
            lines << QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))
                         .replace(server, "<server>");
            continue;
        }
        const QString percents = QString::number(message["data"].toObject()["percents"].toInt());
        if (percents.toInt() >= 50 && (progress.isEmpty() || progress.back() != percents))
            progress << percents;
    }
    lines << "progress: " + progress.join(' ');
    Snapshot rows;
    rows.addDatabase("registry", registryFile, {"settings"});
    for (const QString& row : rows.lines())
        lines << QString(row).replace(architecture, "<arch>").replace(server, "<server>").replace('\\', "\\\\").replace('\n', "\\n");
    return lines;
}

TEST(UpdateGolden, ThreeRepositoriesStoreWhatTheRecordedRunStored)
{
    ZentorRunner runner;
    RepositoryInstallation installation(runner);
    installation.initWithRepositories({});
    const QString registryFile = installation.installDir() + "/zentor.registry";
    QString architecture;
    {
        const auto opened = registry::PackageRegistry::open(registryFile);
        ASSERT_TRUE(opened);
        architecture = opened->architecture();
    }
    const test::BackgroundServer server([&](test::LoopbackServer& loopback) {
        loopback.serveBytes("/a/zentor-metadata.json",
                            repositoryDocument(0, 40, R"({"priority":2,"packages":["app"]})", architecture));
        loopback.serveBytes("/b/zentor-metadata.json", "{\"packages\": [1,");
        loopback.serveBytes("/c/zentor-metadata.json",
                            repositoryDocument(2, 40, R"({"priority":5,"packages":["lib","codec"]})", architecture));
        loopback.serveBytes("/d/zentor-metadata.json",
                            repositoryDocument(3, 30, R"({"priority":5,"packages":"zebra"})", architecture));
    });
    const QStringList urls{server.url("/a/").toString(), server.url("/b/").toString(), server.url("/c/").toString(),
                           server.url("/d/").toString()};
    ASSERT_EQ(installation.run(QStringList{"set-config", "RepositoryUrl"} + urls).exitCode, 0);

    const RunResult result = installation.run({"--format", "json", "update"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList recorded =
        recordedRun(result, registryFile, architecture, server.url("/").toString().chopped(1));

    QFile golden(goldenFile);
    if (qEnvironmentVariableIsSet("ZENTOR_WRITE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write((recorded.join('\n') + '\n').toUtf8());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenFile.toStdString();
    const QStringList expected = QString::fromUtf8(golden.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(recorded.size(), expected.size());
    for (qsizetype line = 0; line < std::min(recorded.size(), expected.size()); ++line) {
        if (recorded[line] != expected[line]) {
            ADD_FAILURE() << "first difference at line " << line + 1 << ":\n  recorded: "
                          << recorded[line].toStdString() << "\n  expected: " << expected[line].toStdString();
            break;
        }
    }
}

} // namespace
} // namespace zentor::support

#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zentor::support {

// An installation directory whose registry holds, in this order of package ids:
//   1 foobar 1.0.0 installed (4096 bytes, two files), needs lib-a and lib-b >= 2
//   2 alpha 2.0.0 installed, titled in two locales, described in German only,
//     the description mentioning "Foo"
//   3 foobar 1.1.0 offered, needs lib-a and lib-b >= 2
//   4 foobar 1.0.0 offered, the installed version
//   5 lib-a 1.0.0 offered, needs lib-b
//   6 lib-b 2.0.0 offered, needs lib-a
//   7 gamma 3.0.0 offered, without description or sizes, needs missing-lib
class QueryRegistry {
public:
    QueryRegistry();

    QString installDir() const { return directory.path(); }

private:
    QTemporaryDir directory;
};

} // namespace zentor::support

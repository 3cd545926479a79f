#pragma once

#include <QString>

#include <memory>

namespace dovrel4::util {

// Owns the name of one connection registered with Qt's SQL module and
// removes that connection when the last holder lets go.
struct DbConnectionData {
    explicit DbConnectionData(const QString& connectionName);
    ~DbConnectionData();
    DbConnectionData(const DbConnectionData&) = delete;
    DbConnectionData& operator=(const DbConnectionData&) = delete;

    QString connectionName;
};

// Shared handle of a named connection; cheap to copy. Whoever makes one has
// registered a Qt SQL connection of that name beforehand.
class DbConnection {
public:
    explicit DbConnection(const QString& connectionName);

    QString connectionName() const;

private:
    std::shared_ptr<DbConnectionData> data;
};

} // namespace dovrel4::util

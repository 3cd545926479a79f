#pragma once

#include "file_holder.h"
#include "package_commands.h"

#include <QString>

#include <memory>

namespace zentor::support {

// app 1.0.0 installed, 2.0.0 offered, and a running program holds the
// installed file.
class PackagePostponement : public PackageCommands {
protected:
    void SetUp() override;

    RunResult postponedUpgrade() const { return zentor({"upgrade", "--locked-files-action", "postpone"}); }

    // The rows of a table of the postponed operation.
    int storedRows(const QString& table) const;

    std::unique_ptr<test::FileHolder> holder;
};

} // namespace zentor::support

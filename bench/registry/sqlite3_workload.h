#pragma once

#include "types/repository_package.h"

#include <QString>
#include <QTextStream>

#include <optional>
#include <vector>

// The registry's work on repository packages written as one SQL script for
// the sqlite3 command-line tool, and the tool's run over a registry file.
namespace zentor::bench {

// The inserts of registerRepositoryPackages, ids assigned by the database.
QString registerScript(const std::vector<repocomm::RepositoryPackage>& packages);

// The same inserts of one package, written to a stream: for lists too large
// to hold as one text.
void writeRegisterStatements(QTextStream& out, const repocomm::RepositoryPackage& package);

// The statements of deleteStaleRepositoryPackages.
QString deleteStaleScript();

// The fields that "zentor search" shows, of every package, in one joined
// query: name, version and architecture, every title and description, the
// sizes, the dependencies and the installed size.
QString searchFieldsQuery();

// Runs "PRAGMA foreign_keys = ON;", then the statements in one transaction;
// the wall-clock seconds of the tool's whole run, or nothing when it failed.
std::optional<double> runInSqlite3(const QString& databasePath, const QString& statements);

} // namespace zentor::bench

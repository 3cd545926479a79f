#pragma once

#include <QByteArray>
#include <QVector>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QProcess;

// One synchronous way to run an external program: the service control
// programs, the driver tool and the packages' own programs. It blocks the
// calling thread until the program ends, without a time limit.
namespace zentor::util {

// The program's output when it started, exited normally and with an accepted
// code (an empty list accepts 0 alone); no value on any failure. The output
// is the program's lines (stdout and stderr merged), each trimmed, joined with
// nothing between them, read as Latin-1 up to the first NUL; a last line
// without a line break is not part of it. The program's stdin is closed at
// once, so a program that reads it sees its end.
std::optional<QString> runTool(const QString& program, const QStringList& arguments,
                               const QVector<int>& acceptedExitCodes);

// The warning a failed run logs, from its process once the wait is over.
using ToolFailureText = std::function<QString(const QProcess& process)>;
// The process's own description of the failure and its exit code.
QString toolFailureText(const QProcess& process);

// runTool with the warning of a failed run in the caller's words.
std::optional<QString> runTool(const QString& program, const QStringList& arguments,
                               const QVector<int>& acceptedExitCodes, const ToolFailureText& failureText);

// Whether runTool succeeds.
bool runToolSucceeded(const QString& program, const QStringList& arguments, const QVector<int>& acceptedExitCodes);

// The same result as runTool, for callers that use the output.
std::optional<QString> runToolOutput(const QString& program, const QStringList& arguments,
                                     const QVector<int>& acceptedExitCodes);

// Moves the complete lines that the process has ready, each trimmed, to the
// end of output, logging each with "tool:".
void collectToolOutput(QProcess& process, QByteArray& output);

} // namespace zentor::util

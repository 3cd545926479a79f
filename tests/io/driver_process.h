#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// The front-end driver on pipes: the test plays the front end.
class DriverProcess {
public:
    explicit DriverProcess(const QStringList& arguments);
    ~DriverProcess();

    // The next line on the driver's stdout, without its line end; empty and a
    // test failure when none comes in time.
    QString readLine();
    void write(const QByteArray& bytes);
    void closeInput();
    // Waits for the driver to end; true when it ended by itself with status 0.
    bool finish();
    // What the driver wrote after the lines that readLine took.
    QByteArray remainingOutput();
    // Everything on stderr so far (after finish: all of it).
    QString errors();

private:
    QProcess process;
    QByteArray errorOutput;
};

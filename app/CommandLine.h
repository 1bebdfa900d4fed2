#pragma once

#include <QString>
#include <QStringList>

namespace App {

// What the command line asks for: "graph3d [FILE] [--screenshot OUT.png [--after SECONDS]]".
// FILE is opened as File -> Load does; with --screenshot the view is written to OUT.png
// SECONDS (default 5) after the file was opened, and the program quits.
struct CommandLine
{
    QString file;
    QString screenshot;
    double after = 5.0;
    // Empty when the arguments make sense; otherwise what is wrong with them.
    QString error;

    bool wantsScreenshot() const { return !screenshot.isEmpty(); }

    // arguments as QCoreApplication::arguments() gives them (the program first). A malformed
    // line gives a CommandLine whose error says why.
    static CommandLine parse(const QStringList &arguments);
};

} // namespace App

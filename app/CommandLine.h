#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace App {

// What the command line asks for:
// "graph3d [FILE] [--find TEXT] [--screenshot OUT.png [--after SECONDS] [--size WxH] [--no-sky]]".
// FILE is opened as File -> Load does; --find searches TEXT once it is shown, as the search
// field does on Enter; with --screenshot the view is written to OUT.png
// SECONDS (default 5) after the file was opened, and the program quits. --size renders the
// picture off screen at W x H pixels (each 1 to 8192) instead of the window's size;
// --no-sky leaves the sky out (a transparent background).
struct CommandLine
{
    QString file;
    QString screenshot;
    QString find;
    double after = 5.0;
    // Invalid: the view's own size.
    QSize size;
    bool sky = true;
    // Empty when the arguments make sense; otherwise what is wrong with them.
    QString error;

    bool wantsScreenshot() const { return !screenshot.isEmpty(); }

    // arguments as QCoreApplication::arguments() gives them (the program first). A malformed
    // line gives a CommandLine whose error says why.
    static CommandLine parse(const QStringList &arguments);
};

} // namespace App

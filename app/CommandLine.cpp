/*
 * Walks the argument list once from left to right and fills a CommandLine whose defaults stand for
 * whatever is not given. An option with a value consumes the argument after it as well, and giving
 * it again overwrites the earlier value. The first malformed option ends the walk with error set,
 * so fields filled before it keep their values while later arguments are never looked at.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>

#include <cmath>

namespace App {

namespace {

// The largest side of a picture rendered off screen (QOSG::ImageExporter::MaxSide).
constexpr int MaxPictureSide = 8192;

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--screenshot")) {
            if (!hasValue || arguments.at(i + 1).isEmpty()) {
                line.error = QCoreApplication::translate(
                    "App::CommandLine", "--screenshot needs the name of a PNG file.");
                return line;
            }
            // Stepping over the value here keeps the loop from taking it for an option or for FILE
            // on its next turn.
            line.screenshot = arguments.at(++i);
        } else if (argument == QLatin1String("--find")) {
            if (!hasValue || arguments.at(i + 1).trimmed().isEmpty()) {
                line.error = QCoreApplication::translate("App::CommandLine",
                                                         "--find needs the text to search for.");
                return line;
            }
            line.find = arguments.at(++i);
        } else if (argument == QLatin1String("--after")) {
            bool ok = false;
            const double seconds = hasValue ? arguments.at(i + 1).toDouble(&ok) : 0.0;
            if (!ok || !std::isfinite(seconds) || seconds < 0.0) {
                line.error = QCoreApplication::translate(
                    "App::CommandLine", "--after needs a number of seconds (0 or more).");
                return line;
            }
            line.after = seconds;
            ++i;
        } else if (argument == QLatin1String("--size")) {
            const QStringList sides =
                hasValue ? arguments.at(i + 1).split(QLatin1Char('x')) : QStringList();
            bool wOk = false;
            bool hOk = false;
            // "800x600" splits into two sides; "800" gives one and "1x2x3" three, and then both
            // flags stay false and the test below refuses the value.
            const int w = sides.size() == 2 ? sides.at(0).toInt(&wOk) : 0;
            const int h = sides.size() == 2 ? sides.at(1).toInt(&hOk) : 0;
            if (!wOk || !hOk || w < 1 || h < 1 || w > MaxPictureSide || h > MaxPictureSide) {
                line.error = QCoreApplication::translate(
                    "App::CommandLine",
                    "--size needs WIDTHxHEIGHT in pixels, each from 1 to 8192 (e.g. 4096x4096).");
                return line;
            }
            line.size = QSize(w, h);
            ++i;
        } else if (argument == QLatin1String("--no-sky")) {
            line.sky = false;
        } else if (line.file.isEmpty()) {
            line.file = argument;
        }
        // Further names are ignored, as they always were.
    }
    // Checked only after the loop because FILE may follow the options, as in "--screenshot out.png
    // graph.graphml".
    if (line.wantsScreenshot() && line.file.isEmpty())
        line.error = QCoreApplication::translate("App::CommandLine",
                                                 "--screenshot needs a GraphML file to show.");
    return line;
}

} // namespace App

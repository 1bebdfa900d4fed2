// Starts the real graph3d executable on an X server of its own with a GraphML file, looks at
// the screen the way a user would, clicks like a user (XTest) and quits through the menu.

#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <queue>

#include <cmath>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Mouse and key input through the XTest extension. Xlib and XTest are loaded at run time:
// XTest has no development files here, and Xlib's macros would clash with the test
// framework's names.
class FakeInput
{
public:
    explicit FakeInput(const QString &display)
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return;
        openDisplay = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<DisplayFn>(dlsym(x11, "XCloseDisplay"));
        flush = reinterpret_cast<DisplayFn>(dlsym(x11, "XFlush"));
        keysymToKeycode = reinterpret_cast<KeycodeFn>(dlsym(x11, "XKeysymToKeycode"));
        motion = reinterpret_cast<MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
        key = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeKeyEvent"));
        if (openDisplay && closeDisplay && flush && keysymToKeycode && motion && button && key)
            dpy = openDisplay(display.toLatin1().constData());
    }
    ~FakeInput()
    {
        if (dpy)
            closeDisplay(dpy);
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }
    FakeInput(const FakeInput &) = delete;
    FakeInput &operator=(const FakeInput &) = delete;

    bool valid() const { return dpy != nullptr; }

    void moveTo(QPoint p)
    {
        motion(dpy, -1, p.x(), p.y(), 0);
        flush(dpy);
        QThread::msleep(50);
    }

    void click(QPoint p)
    {
        moveTo(p);
        button(dpy, 1, 1, 0);
        flush(dpy);
        QThread::msleep(60);
        button(dpy, 1, 0, 0);
        flush(dpy);
    }

    // One wheel notch: X button 4 turns the wheel forward, 5 backward.
    void wheel(bool forward)
    {
        const unsigned int b = forward ? 4 : 5;
        button(dpy, b, 1, 0);
        button(dpy, b, 0, 0);
        flush(dpy);
        QThread::msleep(40);
    }

    // keysym: an X key symbol, e.g. 0x20 for the space bar.
    void tap(unsigned long keysym)
    {
        const unsigned int code = keysymToKeycode(dpy, keysym);
        key(dpy, code, 1, 0);
        flush(dpy);
        QThread::msleep(60);
        key(dpy, code, 0, 0);
        flush(dpy);
    }

private:
    using OpenFn = void *(*)(const char *);
    using DisplayFn = int (*)(void *);
    using KeycodeFn = unsigned char (*)(void *, unsigned long);
    using MotionFn = int (*)(void *, int, int, int, unsigned long);
    using ButtonFn = int (*)(void *, unsigned int, int, unsigned long);

    void *x11 = nullptr;
    void *xtst = nullptr;
    void *dpy = nullptr;
    OpenFn openDisplay = nullptr;
    DisplayFn closeDisplay = nullptr;
    DisplayFn flush = nullptr;
    KeycodeFn keysymToKeycode = nullptr;
    MotionFn motion = nullptr;
    ButtonFn button = nullptr;
    ButtonFn key = nullptr;
};

bool isYellow(QRgb c) // the default node type: (1, 1, 0)
{
    return qRed(c) > 120 && qGreen(c) > 120 && qBlue(c) < qRed(c) / 2;
}

bool isGreen(QRgb c) // the edge type "link": (0, 1, 0)
{
    return qGreen(c) > 100 && qRed(c) < qGreen(c) / 2 && qBlue(c) < qGreen(c) / 2;
}

bool isSky(QRgb c) // the background colour (40, 70, 120) over the noise
{
    return qBlue(c) > qRed(c) + 8 && qBlue(c) >= qGreen(c) && qBlue(c) > 25;
}

bool isWhite(QRgb c) // the shipped selection colour
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// The 3D view: the large area right of the tool bar and below the menu bar where the
// picture is not the light grey of the widgets.
QRect findView(const QImage &shot)
{
    auto light = [](QRgb c) { return qGray(c) > 200; };
    // Half-way down the window the tool bar is empty: light from the left edge to the view.
    const int probeY = shot.height() / 2;
    if (!light(shot.pixel(2, probeY)))
        return QRect();
    int left = -1;
    for (int x = 2; x < shot.width() / 2; ++x) {
        if (!light(shot.pixel(x, probeY)) && !light(shot.pixel(x + 1, probeY))
            && !light(shot.pixel(x + 2, probeY))) {
            left = x;
            break;
        }
    }
    if (left < 0)
        return QRect();
    int right = left;
    while (right + 1 < shot.width() && !light(shot.pixel(right + 1, probeY)))
        ++right;
    // Above the view only the light menu bar; three quarters across, clear of the menus'
    // titles.
    const int probeX = left + (right - left) * 3 / 4;
    if (!light(shot.pixel(probeX, 2)))
        return QRect();
    int top = -1;
    for (int y = 2; y < shot.height() / 3; ++y) {
        if (!light(shot.pixel(probeX, y)) && !light(shot.pixel(probeX, y + 1))) {
            top = y;
            break;
        }
    }
    if (top < 0)
        return QRect();
    int bottom = top;
    while (bottom + 1 < shot.height() && !light(shot.pixel(probeX, bottom + 1)))
        ++bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

int count(const QImage &shot, const QRect &area, const std::function<bool(QRgb)> &pred)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (pred(shot.pixel(x, y)))
                ++n;
        }
    }
    return n;
}

// The centre of the largest yellow blob inside area (a node).
QPoint largestNode(const QImage &shot, const QRect &area, int *size)
{
    QVector<char> seen(shot.width() * shot.height(), 0);
    QPoint best;
    *size = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (seen[y * shot.width() + x] || !isYellow(shot.pixel(x, y)))
                continue;
            std::queue<QPoint> open;
            open.push(QPoint(x, y));
            seen[y * shot.width() + x] = 1;
            long sx = 0, sy = 0;
            int n = 0;
            while (!open.empty()) {
                const QPoint p = open.front();
                open.pop();
                sx += p.x();
                sy += p.y();
                ++n;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (!area.contains(q) || seen[q.y() * shot.width() + q.x()]
                        || !isYellow(shot.pixel(q)))
                        continue;
                    seen[q.y() * shot.width() + q.x()] = 1;
                    open.push(q);
                }
            }
            if (n > *size) {
                *size = n;
                best = QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n));
            }
        }
    }
    return best;
}

int differingPixels(const QImage &a, const QImage &b, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q))
                > 30)
                ++n;
        }
    }
    return n;
}

// Switches the docks beside the view off in the settings file the program will read.
bool withoutDocks(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    for (QString &line : lines)
        if (line.startsWith(QLatin1String("Viewer.Panels.")))
            line = line.section(QLatin1Char('='), 0, 0) + QStringLiteral("=0");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(lines.join(QLatin1Char('\n')).toLatin1());
    return true;
}

class EndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // An X server of our own: no other test window can cover the program's window.
        int number = 140;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
               || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            ++number;
        display = QStringLiteral(":%1").arg(number);
        xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x1024x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.waitForStarted(5000));
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        ASSERT_TRUE(TestUtil::waitFor([&] { return QFile::exists(socket); }, 10000));
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000)) {
            xvfb.kill();
            xvfb.waitForFinished(5000);
        }
    }

    QImage screenshot()
    {
        QProcess import;
        import.start(QStringLiteral("/usr/bin/import"),
                     {QStringLiteral("-display"), display, QStringLiteral("-window"),
                      QStringLiteral("root"), QStringLiteral("png:-")});
        if (!import.waitForFinished(20000))
            return QImage();
        return QImage::fromData(import.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    // Screenshots until two in a row (half a second apart) hardly differ in area.
    QImage stableScreenshot(const QRect &area, int timeoutMs)
    {
        QImage previous = screenshot();
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QThread::msleep(500);
            QImage next = screenshot();
            if (!next.isNull() && differingPixels(previous, next, area) < 20)
                return next;
            previous = next;
        }
        return previous;
    }

    QString display;
    QProcess xvfb;
    QProcess app;
};

TEST_F(EndToEndTest, LoadsShowsSelectsAndQuits)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("G3D_AUTOCLOSE_MESSAGEBOXES"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setWorkingDirectory(QDir::currentPath());
    // The pictures are read off the view at the width the main window has without docks.
    ASSERT_TRUE(withoutDocks(QStringLiteral("config/config")));
    app.start(QStringLiteral(G3D_GRAPH3D_EXECUTABLE), {TestUtil::dataFile("qosg/cube.graphml")});
    ASSERT_TRUE(app.waitForStarted(10000));

    FakeInput input(display);
    ASSERT_TRUE(input.valid()) << "no XTest on " << display.toStdString();

    // The window is up once the 3D view shows beside the tool bar.
    QRect view;
    ASSERT_TRUE(TestUtil::waitFor(
        [&] {
            const QImage shot = screenshot();
            view = shot.isNull() ? QRect() : findView(shot);
            return view.width() > 400 && view.height() > 300;
        },
        60000))
        << "the main window did not appear";

    // Give the layout time to spread the cube, then the user wheels the camera back until
    // the graph is in sight (a click into the view first gives it the keyboard and the
    // wheel; in the no-select mode it selects nothing).
    QThread::msleep(3000);
    input.click(view.center() + QPoint(view.width() / 3, view.height() / 3));
    input.moveTo(view.center());
    for (int notch = 0; notch < 40; ++notch) {
        const QImage shot = screenshot();
        if (count(shot, view, isYellow) > 400 && count(shot, view, isGreen) > 400)
            break;
        input.wheel(false);
        QThread::msleep(100);
    }
    QImage loaded = stableScreenshot(view, 30000);
    ASSERT_FALSE(loaded.isNull());
    loaded.save(QStringLiteral("e2e-loaded.png"));

    const int nodePixels = count(loaded, view, isYellow);
    const int edgePixels = count(loaded, view, isGreen);
    const int skyPixels = count(loaded, view, isSky);
    EXPECT_GT(nodePixels, 200) << "nodes are not visible";
    EXPECT_GT(edgePixels, 200) << "edges are not visible";
    EXPECT_GT(skyPixels, view.width() * view.height() / 10) << "the sky is not visible";

    int blob = 0;
    const QPoint node = largestNode(loaded, view.adjusted(4, 4, -4, -4), &blob);
    ASSERT_GT(blob, 20) << "no node to click";

    // Single-select mode: the right button of the tool bar's first pair, just below the
    // menu bar, left of the view.
    const QPoint singleSelect(view.left() * 3 / 4, view.top() + 14);
    input.click(singleSelect);
    QThread::msleep(300);
    ASSERT_EQ(app.state(), QProcess::Running);
    input.click(node);
    // The click takes effect after the double-click time (250 ms in the settings).
    QThread::msleep(1200);
    QImage selected = stableScreenshot(view, 10000);
    selected.save(QStringLiteral("e2e-selected.png"));
    const QRect around(node - QPoint(2, 2), QSize(5, 5));
    EXPECT_GE(count(loaded, around, isYellow), 20) << "the clicked spot was no node";
    // The shipped settings frame a selected node in white and keep its own colour inside.
    const int radius = qMax(3, qRound(std::sqrt(blob / 3.14159)));
    const QRect frame(node - QPoint(2 * radius, 2 * radius), QSize(4 * radius + 1, 4 * radius + 1));
    EXPECT_GE(count(selected, frame, isWhite) - count(loaded, frame, isWhite), 8)
        << "the selected node has no frame";
    EXPECT_GE(count(selected, around, isYellow), 20) << "the selected node lost its colour";

    // File -> Quit: the menu opens below "File"; Quit is its last entry.
    const QImage beforeMenu = screenshot();
    // "File" is the menu bar's first title, a few pixels from the window's left edge.
    input.click(QPoint(16, view.top() / 2));
    QRect popup;
    ASSERT_TRUE(TestUtil::waitFor(
        [&] {
            const QImage menu = screenshot();
            // The popup is the light area that now covers the top-left corner of the view.
            int bottom = -1;
            const int x = view.left() + 4;
            for (int y = view.top(); y < view.top() + 200 && y < menu.height(); ++y) {
                if (qGray(menu.pixel(x, y)) > 180 && qGray(beforeMenu.pixel(x, y)) < 180)
                    bottom = y;
            }
            if (bottom < 0)
                return false;
            popup = QRect(QPoint(view.left() / 4, view.top()), QPoint(x, bottom));
            return true;
        },
        5000))
        << "the File menu did not open";
    input.click(QPoint(popup.left() + 20, popup.bottom() - 10));

    ASSERT_TRUE(app.waitForFinished(30000)) << "the program did not quit";
    const QString out = QString::fromLocal8Bit(app.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("About to quit\n"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("About to quit")), 1);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A graph as node count and edge list, written as plain GraphML.
struct Shape
{
    int nodes = 0;
    std::vector<std::pair<int, int>> edges;
};

Shape ring(int n)
{
    Shape s;
    s.nodes = n;
    for (int i = 0; i < n; ++i)
        s.edges.emplace_back(i, (i + 1) % n);
    return s;
}

Shape star(int leaves)
{
    Shape s;
    s.nodes = leaves + 1;
    for (int i = 1; i <= leaves; ++i)
        s.edges.emplace_back(0, i);
    return s;
}

Shape complete(int n)
{
    Shape s;
    s.nodes = n;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            s.edges.emplace_back(i, j);
    return s;
}

// Preferential attachment, three edges per new node, with a fixed seed.
Shape scaleFree(int n)
{
    Shape s;
    s.nodes = n;
    std::mt19937 random(1);
    std::vector<int> ends{0, 1, 1, 2, 2, 0};
    s.edges = {{0, 1}, {1, 2}, {2, 0}};
    for (int v = 3; v < n; ++v) {
        for (int k = 0; k < 3; ++k) {
            const int u = ends[random() % ends.size()];
            s.edges.emplace_back(v, u);
            ends.push_back(u);
            ends.push_back(v);
        }
    }
    return s;
}

bool writeGraphML(const QString &fileName, const Shape &shape)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
        << "<graph id=\"g\" edgedefault=\"undirected\">\n";
    for (int i = 0; i < shape.nodes; ++i)
        out << "<node id=\"n" << i << "\"/>\n";
    for (const auto &[a, b] : shape.edges)
        out << "<edge source=\"n" << a << "\" target=\"n" << b << "\"/>\n";
    out << "</graph>\n</graphml>\n";
    return true;
}

// The program in this test's working directory (which holds config/ and img/).
struct ViewerRun
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString image;
};

void start(ViewerRun &run, const QString &graph, const QString &image, const QString &after)
{
    run.image = image;
    run.process->start(G3D_EXECUTABLE, {graph, QStringLiteral("--screenshot"), image,
                                        QStringLiteral("--after"), after});
}

bool finish(ViewerRun &run)
{
    // Generous: several viewers start at once under the sanitizers on a loaded machine.
    return run.process->waitForStarted(10000) && run.process->waitForFinished(120000);
}

// The default node and edge colour of the shipped settings, yellow, against the bluish sky.
bool isGraph(QRgb c)
{
    return qRed(c) > 120 && qGreen(c) > 120 && qBlue(c) < qRed(c) / 2;
}

QRect graphBox(const QImage &image, int *count)
{
    int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
    *count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isGraph(image.pixel(x, y))) {
                ++*count;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    return maxX < 0 ? QRect() : QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

struct ShapeCase
{
    const char *name;
    std::function<Shape()> make;
};

// Each shape right after opening: the whole graph inside the view, centred, and large.
TEST(ScreenshotTest, EveryShapeIsSeenWholeCentredAndLarge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<ShapeCase> cases{{"ring", [] { return ring(40); }},
                                       {"star", [] { return star(120); }},
                                       {"dense", [] { return complete(20); }},
                                       {"scale-free-1000", [] { return scaleFree(1000); }}};
    // All at once: each viewer has its own window on the test's display.
    std::vector<ViewerRun> runs(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString graph = dir.filePath(QString::fromLatin1(cases[i].name) + ".graphml");
        ASSERT_TRUE(writeGraphML(graph, cases[i].make()));
        start(runs[i], graph, dir.filePath(QString::fromLatin1(cases[i].name) + ".png"),
              QStringLiteral("3"));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ViewerRun &run = runs[i];
        ASSERT_TRUE(finish(run)) << run.process->readAllStandardError().toStdString();
        EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process->exitCode(), 0) << run.process->readAllStandardError().toStdString();
        const QImage image(run.image);
        ASSERT_FALSE(image.isNull());
        // The 3D area of a 1024 x 768 window: less than the window, more than half of it.
        EXPECT_LT(image.width(), 1024);
        EXPECT_GT(image.width(), 512);
        EXPECT_LT(image.height(), 768);
        EXPECT_GT(image.height(), 384);

        int count = 0;
        const QRect box = graphBox(image, &count);
        ASSERT_GT(count, 100) << "no graph in sight";
        // Whole: nothing touches the border.
        EXPECT_GT(box.left(), 0);
        EXPECT_GT(box.top(), 0);
        EXPECT_LT(box.right(), image.width() - 1);
        EXPECT_LT(box.bottom(), image.height() - 1);
        // Centred within a tenth of the view.
        EXPECT_LT(std::abs(box.center().x() - image.width() / 2), image.width() / 10);
        EXPECT_LT(std::abs(box.center().y() - image.height() / 2), image.height() / 10);
        // Large: 40 % of the width or of the height.
        EXPECT_TRUE(box.width() >= 0.4 * image.width() || box.height() >= 0.4 * image.height())
            << box.width() << " x " << box.height() << " of " << image.width() << " x "
            << image.height();
        image.save(QStringLiteral("shot-%1.png").arg(QString::fromLatin1(cases[i].name)));
    }
}

TEST(ScreenshotTest, TheSampleGraphGivesAPictureAndStatusZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ViewerRun run;
    start(run, QStringLiteral(G3D_SOURCE_DIR "/tests/fixtures/samples/sample.graphml"),
          dir.filePath("sample.png"), QStringLiteral("0.5"));
    ASSERT_TRUE(finish(run));
    EXPECT_EQ(run.process->exitCode(), 0) << run.process->readAllStandardError().toStdString();
    EXPECT_FALSE(QImage(run.image).isNull());
}

// --size renders off screen at that size, --no-sky leaves a transparent background.
TEST(ScreenshotTest, SizeAndNoSkyGiveALargerPictureWithoutTheSky)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath("large.png");
    QProcess process;
    process.start(G3D_EXECUTABLE,
                  {QStringLiteral(G3D_SOURCE_DIR "/tests/fixtures/samples/sample.graphml"),
                   QStringLiteral("--screenshot"), image, QStringLiteral("--after"),
                   QStringLiteral("0.5"), QStringLiteral("--size"), QStringLiteral("2500x1200"),
                   QStringLiteral("--no-sky")});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QImage picture(image);
    ASSERT_EQ(picture.size(), QSize(2500, 1200));
    EXPECT_TRUE(picture.hasAlphaChannel());
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(2499, 1199)), 0);
    int count = 0;
    graphBox(picture, &count);
    EXPECT_GT(count, 100) << "no graph in the picture";
}

// --find frames what it finds before the picture is taken: one node of a ring, whose middle
// is empty sky otherwise, fills the middle of the picture.
TEST(ScreenshotTest, FindFramesTheNodeFoundInThePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString graph = dir.filePath("ring.graphml");
    {
        QFile file(graph);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream out(&file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
            << "<key id=\"d0\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n"
            << "<graph id=\"g\" edgedefault=\"undirected\">\n";
        const int n = 24;
        for (int i = 0; i < n; ++i)
            out << "<node id=\"n" << i << "\"><data key=\"d0\">"
                << (i == 7 ? QStringLiteral("Target") : QStringLiteral("Place %1").arg(i))
                << "</data></node>\n";
        for (int i = 0; i < n; ++i)
            out << "<edge source=\"n" << i << "\" target=\"n" << (i + 1) % n << "\"/>\n";
        out << "</graph>\n</graphml>\n";
    }
    // Long enough for the ring's layout to come to rest: the node found stays where it was
    // framed even on a busy machine.
    const auto picture = [&](const QString &name, const QStringList &extra) {
        auto process = std::make_unique<QProcess>();
        process->start(G3D_EXECUTABLE,
                       QStringList{graph, QStringLiteral("--screenshot"), dir.filePath(name),
                                   QStringLiteral("--after"), QStringLiteral("4")}
                           + extra);
        return process;
    };
    std::unique_ptr<QProcess> found = picture("found.png", {"--find", "TARGET"});
    std::unique_ptr<QProcess> whole = picture("whole.png", {});
    for (QProcess *process : {found.get(), whole.get()}) {
        ASSERT_TRUE(process->waitForStarted(10000));
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    // The share of graph pixels in a square around the middle of a picture.
    const auto middle = [](const QImage &image) {
        const int r = std::min(image.width(), image.height()) / 20;
        int inside = 0;
        int all = 0;
        for (int y = image.height() / 2 - r; y <= image.height() / 2 + r; ++y)
            for (int x = image.width() / 2 - r; x <= image.width() / 2 + r; ++x, ++all)
                inside += isGraph(image.pixel(x, y)) ? 1 : 0;
        return double(inside) / double(std::max(1, all));
    };
    const QImage foundImage(dir.filePath("found.png"));
    const QImage wholeImage(dir.filePath("whole.png"));
    ASSERT_FALSE(foundImage.isNull());
    ASSERT_FALSE(wholeImage.isNull());
    EXPECT_GT(middle(foundImage), 0.4) << "the node found is not in the middle";
    // Without the search the middle shows the ring's inside, mostly sky.
    EXPECT_LT(middle(wholeImage), middle(foundImage));
    int foundCount = 0;
    int wholeCount = 0;
    graphBox(foundImage, &foundCount);
    graphBox(wholeImage, &wholeCount);
    // Close up, the node found alone covers more of the picture than the whole ring.
    EXPECT_GT(foundCount, wholeCount);
}

struct BadCase
{
    const char *name;
    QStringList arguments;
};

// Nothing to show, or nothing to write to: the reason on standard error, status 1, no file.
TEST(ScreenshotTest, FailuresSayWhyAndEndWithStatusOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath("garbage.graphml");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no GraphML\n");
    }
    const QString sample = QStringLiteral(G3D_SOURCE_DIR "/tests/fixtures/samples/sample.graphml");
    const QString out = dir.filePath("out.png");
    const std::vector<BadCase> cases{
        {"unreadable_file", {garbage, "--screenshot", out, "--after", "0"}},
        {"missing_file", {dir.filePath("none.graphml"), "--screenshot", out}},
        {"unwritable_picture",
         {sample, "--screenshot", dir.filePath("no/such/folder/out.png"), "--after", "0"}},
        {"no_seconds", {sample, "--screenshot", out, "--after", "soon"}},
        {"no_graph", {"--screenshot", out}},
        {"size_without_height", {sample, "--screenshot", out, "--size", "640"}},
        {"size_too_large", {sample, "--screenshot", out, "--size", "8193x100"}},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(G3D_EXECUTABLE, c.arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("graph3d: "))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace

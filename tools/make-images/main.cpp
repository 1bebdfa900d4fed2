// Writes the tool bar icons (img/gui/) and the textures of the 3D view (img/textures/).
// Usage: make-images <img directory>
#include "IconPainter.h"
#include "TexturePainter.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Reports a failure itself, so callers only need to collect the result.
bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "make-images: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

// Exits with 0 when all images were written, 1 when a folder or an image failed, and 2 on wrong
// usage.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make-images <img directory>\n");
        return 2;
    }
    const QDir img(args.at(1));
    // mkpath() also succeeds for folders that exist, so the program can be run again on the same
    // directory.
    if (!img.mkpath("gui") || !img.mkpath("textures")) {
        std::fprintf(stderr, "make-images: cannot create the folders below %s\n",
                     qPrintable(args.at(1)));
        return 1;
    }

    // save() stands left of && below, so one failure does not keep the later images from being
    // written.
    bool ok = true;
    for (const auto &[name, image] : IconPainter().icons())
        ok = save(image, img.filePath("gui/" + name)) && ok;

    ok = save(TexturePainter::node(), img.filePath("textures/node.png")) && ok;
    ok = save(TexturePainter::metaNode(), img.filePath("textures/metanode.png")) && ok;
    ok = save(TexturePainter::edge(), img.filePath("textures/edge.png")) && ok;
    const QList<QImage> frames = TexturePainter::orientedEdgeFrames();
    // Frames are numbered from 0 in playing order.
    for (int i = 0; i < frames.size(); ++i)
        ok = save(frames.at(i), img.filePath(QString("textures/orientedEdge%1.png").arg(i))) && ok;
    return ok ? 0 : 1;
}

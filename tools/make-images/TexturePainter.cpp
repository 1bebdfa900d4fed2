/*
 * Paints greyscale sprites and edge bands with alpha. The sprites are layers of radial gradients
 * sized as fractions of the image, so they keep their proportions at any size. The edge bands
 * start from a shared base filled row by row, over which orientedEdgeFrames() lays moving
 * chevrons. Work happens in a premultiplied image, and each public method returns a copy converted
 * to straight alpha; nothing is kept between calls.
 */
#include "TexturePainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

QImage transparentImage(int w, int h)
{
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is blended
    // onto it.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Alpha across the band: full in the middle, smooth fall-off to nothing at the sides.
float bandAlpha(float v)
{
    // A quarter of the way across, v = 0.25 gives d = 0.5 and an alpha of 1 - 0.25 = 0.75.
    const float d = std::fabs(v - 0.5f) * 2.0f; // 0 in the middle, 1 at the sides
    const float a = 1.0f - d * d;
    return a < 0.0f ? 0.0f : a;
}

void drawEdgeBase(QImage &image, float opacity)
{
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        // Sampling at the pixel centre makes the rows mirror each other around the middle.
        const float v = (y + 0.5f) / h;
        const float a = bandAlpha(v) * opacity;
        const int grey = 190 + int(65 * bandAlpha(v));
        const QColor c =
            QColor::fromRgbF(grey / 255.0f * a, grey / 255.0f * a, grey / 255.0f * a, a);
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, c);
    }
}

} // namespace

QImage TexturePainter::node(int size)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    // A little under half the size, so a thin clear margin remains around the sprite.
    const qreal r = size * 0.47;

    // Soft halo outside the ball.
    QRadialGradient halo(c, r);
    // Inside the first stop the gradient keeps its colour, but the opaque ball covers that part up
    // to 0.82 r. What shows starts at an alpha of about 108 and falls to 0 at r.
    halo.setColorAt(0.80, QColor(255, 255, 255, 120));
    halo.setColorAt(1.00, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, r, r);

    // The ball: lit from the upper left.
    const qreal br = r * 0.82;
    QRadialGradient ball(c - QPointF(br * 0.35, br * 0.35), br * 1.35);
    ball.setColorAt(0.0, QColor(255, 255, 255, 255));
    ball.setColorAt(0.55, QColor(225, 225, 225, 255));
    ball.setColorAt(1.0, QColor(150, 150, 150, 255));
    p.setBrush(ball);
    p.drawEllipse(c, br, br);

    // Specular highlight.
    const QPointF hc = c - QPointF(br * 0.38, br * 0.38);
    QRadialGradient spot(hc, br * 0.35);
    spot.setColorAt(0, QColor(255, 255, 255, 230));
    spot.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(spot);
    p.drawEllipse(hc, br * 0.35, br * 0.35);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage TexturePainter::metaNode(int size)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const qreal r = size * 0.46;

    QRadialGradient glow(c, r);
    // Within 0.6 r the alpha stays at 90, so the gaps between the spokes are hazy rather than
    // clear.
    glow.setColorAt(0.6, QColor(255, 255, 255, 90));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, r, r);

    // Ring.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(245, 245, 245, 255), size * 0.07));
    p.drawEllipse(c, r * 0.78, r * 0.78);

    // Spokes towards the members it attracts.
    p.setPen(QPen(QColor(235, 235, 235, 235), size * 0.045, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        // Six directions 60 degrees apart, the first at 30 degrees.
        const qreal a = i * M_PI / 3.0 + M_PI / 6.0;
        const QPointF dir(std::cos(a), std::sin(a));
        // At size 128 a spoke runs from 22.4 to 41.2 pixels. Its round caps add 2.9 at each end,
        // enough to reach under the core (radius 20) and into the ring (inner edge 41.4). The core
        // is painted afterwards and covers the inner ends.
        p.drawLine(c + dir * r * 0.38, c + dir * r * 0.70);
    }

    // Core.
    const qreal cr = r * 0.34;
    QRadialGradient core(c - QPointF(cr * 0.3, cr * 0.3), cr * 1.3);
    core.setColorAt(0, QColor(255, 255, 255));
    core.setColorAt(1, QColor(170, 170, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(core);
    p.drawEllipse(c, cr, cr);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage TexturePainter::edge(int width, int height)
{
    QImage image = transparentImage(width, height);
    drawEdgeBase(image, 0.9f);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A frame count of zero gives an empty list, since the loop that divides by it does not run.
QList<QImage> TexturePainter::orientedEdgeFrames(int frames, int width, int height)
{
    QList<QImage> result;
    for (int f = 0; f < frames; ++f) {
        QImage image = transparentImage(width, height);
        // Fainter than the 0.9 of edge(), so that the opaque chevrons stand out.
        drawEdgeBase(image, 0.55f);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The last frame stops one step short of a full tile: with 15 frames of 64 pixels it is
        // shifted by 59.7, and the next step, 64, would look like frame 0 again.
        const qreal shift = width * f / qreal(frames);
        const qreal h = height;
        // One chevron per tile, drawn at three offsets so that the part that leaves the
        // tile on the right comes back in on the left.
        for (int k = -1; k <= 1; ++k) {
            // A chevron covers 0.18 to 0.82 of the width, plus the shift. In frame 7 of 15 at
            // width 64 the middle copy spans 41.4 to 82.3 and is cut off at 64; the copy for k =
            // -1 spans -22.6 to 18.3 and supplies the missing tip.
            const qreal x0 = shift + k * width + width * 0.18;
            QPainterPath chevron;
            chevron.moveTo(x0, h * 0.12);
            chevron.lineTo(x0 + width * 0.42, h * 0.5);
            chevron.lineTo(x0, h * 0.88);
            chevron.lineTo(x0 + width * 0.22, h * 0.88);
            chevron.lineTo(x0 + width * 0.64, h * 0.5);
            chevron.lineTo(x0 + width * 0.22, h * 0.12);
            chevron.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 255));
            p.drawPath(chevron);
        }
        p.end();
        result << image.convertToFormat(QImage::Format_ARGB32);
    }
    return result;
}

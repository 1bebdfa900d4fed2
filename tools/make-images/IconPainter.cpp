/*
 * Paints the tool bar icons as vector shapes. icons() passes a static glyph function to draw(),
 * which gives it a fresh painter on a transparent image, scaled so that the glyph works in units
 * of 0 .. 32 with y growing downwards. The painter is the only state the shapes of a glyph share:
 * a pen or brush set by a helper such as node() or cursor() stays in force afterwards, so code
 * that follows one has to set its own. Later shapes cover earlier ones, which makes the order of
 * the calls part of the picture.
 */
#include "IconPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

const QColor outline(38, 50, 56);
const QColor metaRed(204, 40, 40);
const QColor nodeBlue(66, 133, 244);
const QColor nodeGreen(52, 168, 83);
const QColor nodeAmber(251, 188, 5);

// The width is in grid units, so it is scaled with the glyph; the round joins keep sharp corners
// from growing spikes.
QPen outlinePen(qreal width = 1.6)
{
    return QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

// The size must be positive: QImage gives a null image otherwise, which cannot be painted on.
IconPainter::IconPainter(int sizePx)
    : size(sizePx)
{}

QList<QPair<QString, QImage>> IconPainter::icons() const
{
    return {
        {"load.png", draw(load)},
        {"play.png", draw(play)},
        {"pause.png", draw(pause)},
        {"settled.png", draw(settled)},
        {"meta.png", draw(meta)},
        {"removemeta.png", draw(removeMeta)},
        {"fix.png", draw(fix)},
        {"unfix.png", draw(unfix)},
        {"label.png", draw(label)},
        {"noselect.png", draw(noSelect)},
        {"singleselect.png", draw(singleSelect)},
        {"multiselect.png", draw(multiSelect)},
        {"center.png", draw(center)},
    };
}

QImage IconPainter::draw(const std::function<void(QPainter &)> &glyph) const
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At 64 pixels the factor is 2, so the default outline of 1.6 units comes out 3.2 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    glyph(p);
    p.end();
    // Blending is done in the premultiplied format; the result goes back to straight alpha, which
    // is how PNG stores it.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Leaves its own pen and gradient set on the painter. The outline straddles the rim, so the ball
// reaches 0.65 units beyond r.
void IconPainter::node(QPainter &p, QPointF c, qreal r, QColor colour)
{
    // The light sits up and left of the centre. The lower right rim is about 1.49 r away from it,
    // past the gradient's 1.4 r, so it takes the full dark colour.
    QRadialGradient shade(c - QPointF(r * 0.35, r * 0.35), r * 1.4);
    shade.setColorAt(0, colour.lighter(150));
    shade.setColorAt(1, colour.darker(115));
    p.setPen(outlinePen(1.3));
    p.setBrush(shade);
    p.drawEllipse(c, r, r);
}

void IconPainter::load(QPainter &p)
{
    // An open folder.
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(27, 11);
    back.lineTo(27, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.setPen(outlinePen());
    p.setBrush(QColor(230, 160, 30));
    p.drawPath(back);
    // A sheet of paper between the two halves of the folder: it spans y 9 to 19, and the front,
    // painted next, hides it from y 15 down.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 9, 15, 10));
    QPainterPath front;
    front.moveTo(3, 26);
    front.lineTo(7.5, 15);
    front.lineTo(30, 15);
    front.lineTo(26, 26);
    front.closeSubpath();
    QLinearGradient g(0, 15, 0, 26);
    g.setColorAt(0, QColor(255, 214, 90));
    g.setColorAt(1, QColor(245, 180, 40));
    p.setBrush(g);
    p.drawPath(front);
}

void IconPainter::play(QPainter &p)
{
    // The box runs from x 9 to 27, right of the middle, but the centroid is at (9 + 27 + 9) / 3 =
    // 15, so the triangle looks centred.
    QPainterPath tri;
    tri.moveTo(9, 5);
    tri.lineTo(27, 16);
    tri.lineTo(9, 27);
    tri.closeSubpath();
    QLinearGradient g(0, 5, 0, 27);
    g.setColorAt(0, QColor(102, 200, 110));
    g.setColorAt(1, QColor(40, 150, 60));
    p.setPen(outlinePen(1.8));
    p.setBrush(g);
    p.drawPath(tri);
}

void IconPainter::pause(QPainter &p)
{
    QLinearGradient g(0, 5, 0, 27);
    g.setColorAt(0, QColor(100, 150, 230));
    g.setColorAt(1, QColor(40, 90, 190));
    p.setPen(outlinePen(1.8));
    p.setBrush(g);
    // The bars span x 7 to 13.5 and 18.5 to 25, which leaves 7 units free on either side.
    p.drawRoundedRect(QRectF(7, 5, 6.5, 22), 1.5, 1.5);
    p.drawRoundedRect(QRectF(18.5, 5, 6.5, 22), 1.5, 1.5);
}

void IconPainter::settled(QPainter &p)
{
    // The pause bars, greyed, with a green check: the layout plays but has come to rest.
    QLinearGradient g(0, 5, 0, 27);
    g.setColorAt(0, QColor(176, 190, 197));
    g.setColorAt(1, QColor(120, 144, 156));
    p.setPen(outlinePen(1.8));
    p.setBrush(g);
    // Narrower spacing and shorter bars than in pause() make room for the disc at the lower right,
    // which overlaps the second bar and so must come after it.
    p.drawRoundedRect(QRectF(5, 5, 6.5, 20), 1.5, 1.5);
    p.drawRoundedRect(QRectF(15, 5, 6.5, 20), 1.5, 1.5);
    const QPointF c(24, 24);
    p.setPen(outlinePen(1.3));
    p.setBrush(QColor(46, 160, 67));
    p.drawEllipse(c, 7, 7);
    QPainterPath check;
    check.moveTo(20.5, 24.2);
    check.lineTo(23, 26.8);
    check.lineTo(27.6, 21.2);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath() fills open paths too, as if they were closed; with a brush set the check would
    // become a solid triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

void IconPainter::metaCluster(QPainter &p)
{
    // A meta node (red, larger) pulling three ordinary nodes.
    const QPointF hub(13, 14);
    const QPointF leaves[] = {{4.5, 5}, {4, 24}, {23, 5.5}};
    // The lines run from centre to centre; the balls have to follow so that they cover the line
    // ends.
    p.setPen(QPen(outline, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF &leaf : leaves)
        p.drawLine(hub, leaf);
    for (const QPointF &leaf : leaves)
        node(p, leaf, 3.2, nodeBlue);
    node(p, hub, 6.5, metaRed);
    p.setPen(QPen(Qt::white, 1.3));
    // Without this the ring would be filled with the gradient that node() left behind.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(hub, 3.2, 3.2);
}

// The disc reaches 24 + 7 + 0.65 = 31.65, just inside the grid. It also just clears the hub of
// metaCluster(): the centres are 14.87 apart and the outer radii add up to 7.15 + 7.65 = 14.8.
void IconPainter::badge(QPainter &p, QColor colour, bool plus)
{
    const QPointF c(24, 24);
    p.setPen(outlinePen(1.3));
    p.setBrush(colour);
    p.drawEllipse(c, 7, 7);
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20.2, 24), QPointF(27.8, 24));
    if (plus)
        p.drawLine(QPointF(24, 20.2), QPointF(24, 27.8));
}

void IconPainter::meta(QPainter &p)
{
    metaCluster(p);
    badge(p, QColor(46, 160, 67), true);
}

void IconPainter::removeMeta(QPainter &p)
{
    metaCluster(p);
    badge(p, QColor(211, 47, 47), false);
}

void IconPainter::pin(QPainter &p, QColor head)
{
    // A push pin, needle down-left, drawn around the origin.
    p.setPen(QPen(outline, 2.0, Qt::SolidLine, Qt::RoundCap));
    // The origin is the upper end of the needle, so a caller that translates the painter places
    // that point, and the tip lands 8 units left of and below it.
    p.drawLine(QPointF(0, 0), QPointF(-8, 8));
    QPainterPath body;
    body.moveTo(-1.5, -8);
    body.lineTo(8, 1.5);
    body.lineTo(5, 4.5);
    body.lineTo(-4.5, -5);
    body.closeSubpath();
    p.setPen(outlinePen(1.4));
    p.setBrush(head.darker(110));
    p.drawPath(body);
    QRadialGradient g(QPointF(1, -6), 7);
    g.setColorAt(0, head.lighter(160));
    g.setColorAt(1, head);
    p.setBrush(g);
    // Painted last, so that the round head covers the upper part of the plate.
    p.drawEllipse(QPointF(4, -4), 5.2, 5.2);
}

void IconPainter::fix(QPainter &p)
{
    node(p, QPointF(11, 22), 6.5, nodeBlue);
    p.save();
    // The needle tip lands at (15 - 8, 17 + 8) = (7, 25), 5 units from the node's centre and so
    // inside its radius of 6.5: the pin sticks in the node.
    p.translate(15, 17);
    pin(p, QColor(220, 50, 50));
    p.restore();
}

void IconPainter::unfix(QPainter &p)
{
    // The pin pulled out: the node is free to move again.
    node(p, QPointF(13, 23), 6.5, nodeBlue);
    p.setPen(QPen(QColor(46, 160, 67), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 19.5), QPointF(4.5, 19.5));
    p.drawLine(QPointF(0.5, 23), QPointF(4.5, 23));
    p.drawLine(QPointF(1.5, 26.5), QPointF(4.5, 26.5));
    p.save();
    // Translating before scaling keeps the offset in full grid units. The tip lands at (23 - 6.8,
    // 9 + 6.8) = (16.2, 15.8), about 7.9 from the node's centre and thus outside its radius of
    // 6.5.
    p.translate(23, 9);
    p.scale(0.85, 0.85);
    pin(p, QColor(220, 50, 50));
    p.restore();
}

void IconPainter::label(QPainter &p)
{
    // A luggage tag with lines of text.
    QPainterPath tag;
    tag.moveTo(3, 16);
    tag.lineTo(10, 7);
    tag.lineTo(29, 7);
    tag.lineTo(29, 25);
    tag.lineTo(10, 25);
    tag.closeSubpath();
    QLinearGradient g(0, 7, 0, 25);
    g.setColorAt(0, QColor(255, 224, 120));
    g.setColorAt(1, QColor(250, 190, 40));
    p.setPen(outlinePen(1.6));
    p.setBrush(g);
    p.drawPath(tag);
    // The hole is painted white rather than cut out, and keeps the outline pen of the tag.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9.5, 16), 2, 2);
    p.setPen(QPen(outline, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 12.5), QPointF(25.5, 12.5));
    p.drawLine(QPointF(15, 16.5), QPointF(25.5, 16.5));
    p.drawLine(QPointF(15, 20.5), QPointF(21.5, 20.5));
}

// The points are offsets from the tip, so scale resizes the arrow without moving its tip. The
// outline stays 1.5 units wide at any scale, unlike a shape drawn through a scaled painter.
void IconPainter::cursor(QPainter &p, QPointF tip, qreal scale)
{
    QPainterPath arrow;
    const QPointF pts[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 18.7}, {7, 12}, {12.5, 12}};
    arrow.moveTo(tip + pts[0] * scale);
    // The bound has to match the number of points in pts.
    for (int i = 1; i < 7; ++i)
        arrow.lineTo(tip + pts[i] * scale);
    arrow.closeSubpath();
    p.setPen(outlinePen(1.5));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
}

void IconPainter::noSelect(QPainter &p)
{
    cursor(p, QPointF(6, 3), 1.1);
    const QPointF c(22, 22);
    p.setPen(QPen(QColor(211, 47, 47), 2.8));
    // Slightly transparent, so the arrow beneath still shows faintly through the sign.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(c, 7.5, 7.5);
    // The offset of 5.3 on both axes is a length of about 7.5, so the bar ends on the ring.
    p.drawLine(c + QPointF(-5.3, 5.3), c + QPointF(5.3, -5.3));
}

void IconPainter::singleSelect(QPainter &p)
{
    const QPointF c(13, 13);
    p.setPen(QPen(QColor(255, 152, 0), 2.4));
    p.setBrush(Qt::NoBrush);
    // The ring's inner edge is at 10 - 1.2 = 8.8 and the node's outline ends at 7.65, which leaves
    // a gap between them.
    p.drawEllipse(c, 10, 10);
    node(p, c, 7, nodeGreen);
    cursor(p, QPointF(15, 15), 0.8);
}

void IconPainter::multiSelect(QPainter &p)
{
    // A rubber band around several nodes.
    QPen band(QColor(25, 118, 210), 1.8, Qt::DashLine, Qt::FlatCap);
    // Dash lengths count in pen widths: 2.5 * 1.8 = 4.5 units drawn, then 3.24 left open. Flat
    // caps keep the gaps from closing.
    band.setDashPattern({2.5, 1.8});
    p.setPen(band);
    p.setBrush(QColor(25, 118, 210, 45));
    p.drawRect(QRectF(3, 3, 24, 20));
    node(p, QPointF(9, 9), 3.8, nodeGreen);
    node(p, QPointF(20, 10), 3.8, nodeAmber);
    node(p, QPointF(13, 18), 3.8, nodeBlue);
    cursor(p, QPointF(21, 17), 0.7);
}

void IconPainter::center(QPainter &p)
{
    const QPointF c(16, 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, 2.2));
    p.drawEllipse(c, 10.5, 10.5);
    p.setPen(QPen(outline, 2.2, Qt::SolidLine, Qt::RoundCap));
    // The four ticks cross the ring and stop 8 units from the centre, short of the node, whose
    // outline ends at 5.15.
    p.drawLine(QPointF(16, 1.5), QPointF(16, 8));
    p.drawLine(QPointF(16, 24), QPointF(16, 30.5));
    p.drawLine(QPointF(1.5, 16), QPointF(8, 16));
    p.drawLine(QPointF(24, 16), QPointF(30.5, 16));
    node(p, c, 4.5, QColor(229, 57, 53));
}

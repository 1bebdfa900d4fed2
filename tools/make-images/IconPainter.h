#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QPainter;

// Draws the tool bar icons: flat glyphs with a dark outline on a transparent square, drawn
// on a 32-unit grid so they stay readable when the tool bar shows them at 32 px or less.
class IconPainter
{
public:
    // Side of the written images in pixels; the 32-unit grid is scaled up to it.
    explicit IconPainter(int size = 64);

    // Every icon by its file name ("load.png", ...), drawn.
    QList<QPair<QString, QImage>> icons() const;

private:
    QImage draw(const std::function<void(QPainter &)> &glyph) const;

    static void load(QPainter &p);
    static void play(QPainter &p);
    static void pause(QPainter &p);
    static void settled(QPainter &p);
    static void meta(QPainter &p);
    static void removeMeta(QPainter &p);
    static void fix(QPainter &p);
    static void unfix(QPainter &p);
    static void label(QPainter &p);
    static void noSelect(QPainter &p);
    static void singleSelect(QPainter &p);
    static void multiSelect(QPainter &p);
    static void center(QPainter &p);

    // Shared pieces.
    static void node(QPainter &p, QPointF centre, qreal radius, QColor colour);
    static void metaCluster(QPainter &p);
    static void badge(QPainter &p, QColor colour, bool plus);
    static void pin(QPainter &p, QColor head);
    static void cursor(QPainter &p, QPointF tip, qreal scale);

    int size;
};

#pragma once

#include <QImage>
#include <QList>

// Draws the textures of the 3D view. They are nearly white so that the colours of node and
// edge types, which multiply them, come through.
class TexturePainter
{
public:
    // A soft round sprite: shaded ball with a highlight, alpha fading at the rim.
    static QImage node(int size = 128);
    // The meta node: a ring with spokes around a core, so it reads apart from plain nodes.
    static QImage metaNode(int size = 128);
    // One tile of an undirected edge band: along x it repeats seamlessly, across y it is
    // bright in the middle and fades out at both sides.
    static QImage edge(int width = 64, int height = 64);
    // The frames of a directed edge band: chevrons pointing along +x (from source to
    // target) that move one tile along the band over the frames, so the loop is seamless.
    static QList<QImage> orientedEdgeFrames(int frames = 15, int width = 64, int height = 64);
};

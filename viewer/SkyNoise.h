#pragma once

#include <cstdint>
#include <osg/Image>
#include <osg/Node>
#include <osg/Texture2D>
#include <osg/Vec3ub>
#include <osg/Vec4ub>
#include <osg/ref_ptr>

namespace Vwr {

// The sky behind the graph: a unit sphere around the eye, textured with Perlin noise that
// shades from the background colour to black.
class SkyNoise
{
public:
    // The sky subtree: a clear node that clears nothing, a SkyTransform, a geode with the sky
    // state set and the unit sphere. The light end of the noise is (red, green, blue).
    static osg::ref_ptr<osg::Node> createSkyNode(std::uint8_t red, std::uint8_t green,
                                                 std::uint8_t blue);

    // A width x height RGB texture of the noise over the whole sphere (row 0 the south pole,
    // column 0 longitude -180), made by TextureLibrary::createTexture. Null for a size
    // that is not positive.
    static osg::ref_ptr<osg::Texture2D> createSkyNoiseTexture(int width, int height,
                                                              std::uint8_t red, std::uint8_t green,
                                                              std::uint8_t blue,
                                                              std::uint8_t alpha);

    // The image of createSkyNoiseTexture; null for a size that is not positive.
    static osg::ref_ptr<osg::Image> createSkyNoiseImage(int width, int height,
                                                        const osg::Vec4ub &light);

    // The Perlin value (default module parameters) the image samples at texel (x, y).
    static float noiseAt(int x, int y, int width, int height);

    // The texel colour of one noise value: the linear blend from light (at -1) to opaque
    // black (at 1), clamped beyond both ends, laid over a white background by its alpha.
    static osg::Vec3ub shade(float value, const osg::Vec4ub &light);
};

} // namespace Vwr

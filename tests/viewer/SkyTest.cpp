/*
 * Checks the sky from its smallest part upwards: the mapping of a noise value to a colour, the
 * image built from it, the scene subtree that carries the image, and the transform that keeps the
 * sphere around the eye. The image tests work out the expected texels with noiseAt and shade and
 * compare them with the stored bytes, so an error in either function shows up in several tests.
 * skyGeode and skyTexture walk the subtree and give null when its shape differs, which the callers
 * assert on before going further. Nothing is rendered: nodes and state are inspected directly, and
 * the cull visitor gets its matrices by hand.
 */
#include "viewer/SkyNoise.h"
#include "viewer/SkyTransform.h"

#include <osg/ClearNode>
#include <osg/ComputeBoundsVisitor>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>

#include <cmath>
#include <gtest/gtest.h>

namespace {

const osg::Vec4ub White(255, 255, 255, 255);

// The background colour is the light end of the gradient. -1 is the end itself; the two lower
// values show that noise beyond it is clamped and does not wrap round in the byte.
TEST(SkyNoiseShade, WhiteBackgroundAtMinusOneAndBelowIsWhite)
{
    for (float v : {-1.0f, -1.2f, -5.0f})
        EXPECT_EQ(Vwr::SkyNoise::shade(v, White), osg::Vec3ub(255, 255, 255)) << v;
}

TEST(SkyNoiseShade, WhiteBackgroundAtOneAndAboveIsBlack)
{
    for (float v : {1.0f, 1.3f, 7.0f})
        EXPECT_EQ(Vwr::SkyNoise::shade(v, White), osg::Vec3ub(0, 0, 0)) << v;
}

// Half of 255 is 127.5, which no byte can hold, so the tolerance of 1 accepts 127 and 128 and
// leaves the rounding open.
TEST(SkyNoiseShade, WhiteBackgroundAtZeroIsMidGrey)
{
    const osg::Vec3ub c = Vwr::SkyNoise::shade(0.0f, White);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c[i], 127.5, 1.0);
    // The tolerance alone would let the channels differ by one; a white background has to give a
    // pure grey.
    EXPECT_EQ(c.r(), c.g());
    EXPECT_EQ(c.g(), c.b());
}

// At -0.5 the light colour has a share of (1 + 0.5) / 2 = 0.75, so 200, 100 and 40 become 150, 75
// and 30. Three different channels also show a swapped order, which white cannot.
TEST(SkyNoiseShade, BlendIsLinearBetweenTheEnds)
{
    const osg::Vec4ub light(200, 100, 40, 255);
    const osg::Vec3ub c = Vwr::SkyNoise::shade(-0.5f, light);
    EXPECT_NEAR(c.r(), 150, 1);
    EXPECT_NEAR(c.g(), 75, 1);
    EXPECT_NEAR(c.b(), 30, 1);
}

TEST(SkyNoiseImage, FollowsTheNoiseOfEachTexel)
{
    const int w = 64;
    const int h = 32;
    osg::ref_ptr<osg::Image> image = Vwr::SkyNoise::createSkyNoiseImage(w, h, White);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->s(), w);
    EXPECT_EQ(image->t(), h);
    EXPECT_EQ(image->getPixelFormat(), static_cast<GLenum>(GL_RGB));
    EXPECT_EQ(image->getDataType(), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    int darker = 0;
    int lighter = 0;
    // Steps of 3 and 5 sample 11 rows by 13 columns, 143 texels, spread over the image without
    // visiting each one.
    for (int y = 0; y < h; y += 3) {
        for (int x = 0; x < w; x += 5) {
            const float v = Vwr::SkyNoise::noiseAt(x, y, w, h);
            const unsigned char *p = image->data(x, y);
            const osg::Vec3ub expected = Vwr::SkyNoise::shade(v, White);
            EXPECT_EQ(p[0], expected.r());
            EXPECT_EQ(p[1], expected.g());
            EXPECT_EQ(p[2], expected.b());
            // Light at -1, dark at +1: brightness falls as noise rises.
            const double linear = 255.0 * (1.0 - std::clamp(v, -1.0f, 1.0f)) / 2.0;
            // This repeats the formula without shade, so an error that shade passes on to the
            // image is still caught. Noise of -0.5 gives 191.25, for example. One channel is
            // enough because white gives equal channels.
            EXPECT_NEAR(p[0], linear, 1.5) << "noise " << v;
            (v < 0 ? lighter : darker)++;
        }
    }
    // The noise covers both halves of the gradient.
    EXPECT_GT(darker, 0);
    EXPECT_GT(lighter, 0);
}

TEST(SkyNoiseImage, RowZeroIsTheSouthPole)
{
    // At the pole every longitude is the same point of the sphere.
    const float a = Vwr::SkyNoise::noiseAt(0, 0, 16, 8);
    // Column 9 of 16 lies on the other side of the sphere from column 0, so the values agree only
    // if the longitude has no effect in this row.
    const float b = Vwr::SkyNoise::noiseAt(9, 0, 16, 8);
    EXPECT_NEAR(a, b, 1e-5);
}

// With a black background both ends of the gradient are black, so the noise value no longer
// matters and each byte must be 0.
TEST(SkyNoiseImage, BlackBackgroundIsAllBlack)
{
    osg::ref_ptr<osg::Image> image =
        Vwr::SkyNoise::createSkyNoiseImage(128, 64, osg::Vec4ub(0, 0, 0, 255));
    ASSERT_TRUE(image);
    const unsigned char *p = image->data();
    for (unsigned i = 0; i < image->getTotalSizeInBytes(); ++i)
        ASSERT_EQ(p[i], 0) << "byte " << i;
}

// One bad dimension is enough for null, whether it is zero or negative and whichever of the two it
// is.
TEST(SkyNoiseImage, NonPositiveSizeGivesNull)
{
    EXPECT_FALSE(Vwr::SkyNoise::createSkyNoiseImage(0, 10, White));
    EXPECT_FALSE(Vwr::SkyNoise::createSkyNoiseImage(10, -1, White));
}

// Follows the chain ClearNode, SkyTransform, Geode and gives null as soon as a link has another
// type or either parent has more or less than one child. The result is a plain pointer, so the
// caller must hold the sky while using it.
osg::Geode *skyGeode(osg::Node *sky)
{
    auto *clear = dynamic_cast<osg::ClearNode *>(sky);
    if (!clear || clear->getNumChildren() != 1)
        return nullptr;
    auto *transform = dynamic_cast<Vwr::SkyTransform *>(clear->getChild(0));
    if (!transform || transform->getNumChildren() != 1)
        return nullptr;
    return dynamic_cast<osg::Geode *>(transform->getChild(0));
}

TEST(SkyNode, HasTheSubtreeAndStateOfTheSky)
{
    osg::ref_ptr<osg::Node> sky = Vwr::SkyNoise::createSkyNode(10, 20, 30);
    auto *clear = dynamic_cast<osg::ClearNode *>(sky.get());
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->getRequiresClear());
    auto *transform = dynamic_cast<Vwr::SkyTransform *>(clear->getChild(0));
    ASSERT_TRUE(transform);
    // The sphere moves to the eye only during cull. A bound taken at the origin would get the sky
    // rejected once the eye is far away, so culling is off here and on the geode.
    EXPECT_FALSE(transform->getCullingActive());
    EXPECT_EQ(transform->getReferenceFrame(), osg::Transform::RELATIVE_RF);
    osg::Geode *geode = skyGeode(sky);
    ASSERT_TRUE(geode);
    EXPECT_FALSE(geode->getCullingActive());
    ASSERT_EQ(geode->getNumDrawables(), 1u);
    auto *shape = dynamic_cast<osg::ShapeDrawable *>(geode->getDrawable(0));
    ASSERT_TRUE(shape);
    auto *sphere = dynamic_cast<const osg::Sphere *>(shape->getShape());
    ASSERT_TRUE(sphere);
    EXPECT_FLOAT_EQ(sphere->getRadius(), 1.0f);
    EXPECT_EQ(sphere->getCenter(), osg::Vec3(0, 0, 0));

    osg::StateSet *ss = geode->getStateSet();
    ASSERT_TRUE(ss);
    // Only the ON bit is tested, so flags such as OVERRIDE next to an OFF value do not matter.
    EXPECT_EQ(ss->getMode(GL_LIGHTING) & osg::StateAttribute::ON, 0u);
    // The eye is inside the sphere and sees the back of its faces, which face culling would
    // normally drop.
    EXPECT_EQ(ss->getMode(GL_CULL_FACE) & osg::StateAttribute::ON, 0u);
    // Bin -1 is drawn before the default bin 0. Together with the depth range of 1 to 1 checked
    // below, the sky lies at the far end and later geometry covers it.
    EXPECT_EQ(ss->getBinNumber(), -1);
    EXPECT_EQ(ss->getBinName(), "RenderBin");
    EXPECT_EQ(ss->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);
    auto *depth = dynamic_cast<osg::Depth *>(ss->getAttribute(osg::StateAttribute::DEPTH));
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->getFunction(), osg::Depth::ALWAYS);
    EXPECT_DOUBLE_EQ(depth->getZNear(), 1.0);
    EXPECT_DOUBLE_EQ(depth->getZFar(), 1.0);
    EXPECT_TRUE(depth->getWriteMask());

    auto *texture =
        dynamic_cast<osg::Texture2D *>(ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getFilter(osg::Texture::MIN_FILTER), osg::Texture::LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texture->getFilter(osg::Texture::MAG_FILTER), osg::Texture::LINEAR);
    EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_S), osg::Texture::CLAMP_TO_EDGE);
    EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_T), osg::Texture::CLAMP_TO_EDGE);
    EXPECT_EQ(texture->getDataVariance(), osg::Object::DYNAMIC);
    osg::Image *image = texture->getImage();
    ASSERT_TRUE(image);
    // Twice as wide as high: 360 degrees of longitude and 180 of latitude get the same angle per
    // texel.
    EXPECT_EQ(image->s(), 2048);
    EXPECT_EQ(image->t(), 1024);
    EXPECT_EQ(image->getPixelFormat(), static_cast<GLenum>(GL_RGB));
}

// Null covers a wrong subtree, a missing state set and a missing texture alike, so one assertion
// in the caller handles them all.
osg::Texture2D *skyTexture(osg::Node *sky)
{
    osg::Geode *geode = skyGeode(sky);
    if (!geode || !geode->getStateSet())
        return nullptr;
    return dynamic_cast<osg::Texture2D *>(
        geode->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
}

TEST(SkyNode, SkiesOfOneColourShareTheImageAndAnotherColourGetsItsOwn)
{
    osg::ref_ptr<osg::Node> first = Vwr::SkyNoise::createSkyNode(10, 20, 30);
    osg::ref_ptr<osg::Node> second = Vwr::SkyNoise::createSkyNode(10, 20, 30);
    osg::ref_ptr<osg::Node> other = Vwr::SkyNoise::createSkyNode(200, 100, 50);
    // Asked for after another colour was used. Only the content of this image is checked, so it
    // may be the first image again or a new one.
    osg::ref_ptr<osg::Node> again = Vwr::SkyNoise::createSkyNode(10, 20, 30);
    osg::Texture2D *t1 = skyTexture(first);
    osg::Texture2D *t2 = skyTexture(second);
    osg::Texture2D *t3 = skyTexture(other);
    osg::Texture2D *t4 = skyTexture(again);
    ASSERT_TRUE(t1 && t2 && t3 && t4);
    // Each scene has a texture of its own (its state belongs to that scene).
    EXPECT_NE(t1, t2);
    ASSERT_TRUE(t1->getImage() && t3->getImage() && t4->getImage());
    // An image of 2048 by 1024 RGB texels takes about 6 MB, which skies of one colour need only
    // once.
    EXPECT_EQ(t1->getImage(), t2->getImage());
    EXPECT_NE(t1->getImage(), t3->getImage());

    // Each image is the noise of its own colour.
    for (const auto &[texture, light] : {std::pair{t1, osg::Vec4ub(10, 20, 30, 255)},
                                         std::pair{t3, osg::Vec4ub(200, 100, 50, 255)},
                                         std::pair{t4, osg::Vec4ub(10, 20, 30, 255)}}) {
        const osg::Image *image = texture->getImage();
        ASSERT_EQ(image->s(), 2048);
        for (const auto &[x, y] : {std::pair{0, 0}, std::pair{1000, 500}, std::pair{2047, 1023}}) {
            const osg::Vec3ub expected =
                Vwr::SkyNoise::shade(Vwr::SkyNoise::noiseAt(x, y, 2048, 1024), light);
            const unsigned char *texel = image->data(x, y);
            EXPECT_EQ(osg::Vec3ub(texel[0], texel[1], texel[2]), expected) << x << "," << y;
        }
    }
}

TEST(SkyNoiseTexture, ColourOf256BehavesAsZero)
{
    // The scene passes the low 8 bits of the setting; 256 arrives as 0.
    osg::ref_ptr<osg::Texture2D> t = Vwr::SkyNoise::createSkyNoiseTexture(
        32, 16, static_cast<std::uint8_t>(256), static_cast<std::uint8_t>(256),
        static_cast<std::uint8_t>(256), 255);
    ASSERT_TRUE(t && t->getImage());
    const unsigned char *p = t->getImage()->data();
    for (unsigned i = 0; i < t->getImage()->getTotalSizeInBytes(); ++i)
        ASSERT_EQ(p[i], 0);
}

TEST(SkyTransform, CullTimeMatrixIsCentredOnTheEye)
{
    osg::ref_ptr<Vwr::SkyTransform> transform = new Vwr::SkyTransform;
    osg::ref_ptr<osgUtil::CullVisitor> cv = new osgUtil::CullVisitor;
    osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 640, 480);
    // The viewport and projection go first because pushing a model view matrix uses both to work
    // out pixel sizes.
    cv->pushViewport(viewport);
    cv->pushProjectionMatrix(
        new osg::RefMatrix(osg::Matrix::perspective(30.0, 640.0 / 480.0, 1.0, 10000.0)));
    const osg::Vec3d eyes[] = {{0, 0, 0}, {10, -20, 30}, {-500, 4, 7000}};
    for (const osg::Vec3d &eye : eyes) {
        const osg::Matrixd view =
            osg::Matrixd::lookAt(eye, eye + osg::Vec3d(1, 2, -3), osg::Vec3d(0, 0, 1));
        cv->pushModelViewMatrix(new osg::RefMatrix(view), osg::Transform::ABSOLUTE_RF);
        osg::Matrix local;
        ASSERT_TRUE(transform->computeLocalToWorldMatrix(local, cv.get()));
        // Single precision has steps of about 0.0005 at a coordinate of 7000, so the tolerance
        // cannot be much tighter.
        EXPECT_NEAR((local.getTrans() - eye).length(), 0.0, 1e-3);
        // No rotation or scale: only the position follows the eye.
        EXPECT_NEAR((osg::Vec3d(1, 0, 0) * local - eye - osg::Vec3d(1, 0, 0)).length(), 0.0, 1e-3);
        osg::Matrix inverse;
        ASSERT_TRUE(transform->computeWorldToLocalMatrix(inverse, cv.get()));
        // The inverse of a pure translation is its negative: the eye (10, -20, 30) gives (-10, 20,
        // -30).
        EXPECT_NEAR((inverse.getTrans() + eye).length(), 0.0, 1e-3);
        cv->popModelViewMatrix();
    }
}

TEST(SkyTransform, OtherTraversalsSeeTheUnitSphereAtTheOrigin)
{
    osg::ref_ptr<osg::Node> sky = Vwr::SkyNoise::createSkyNode(255, 255, 255);
    osg::ref_ptr<Vwr::SkyTransform> transform = new Vwr::SkyTransform;
    osg::Matrix m;
    // This is not a cull visitor, so there is no eye to follow. The null visitor below must give
    // the same result.
    osg::NodeVisitor plain;
    EXPECT_TRUE(transform->computeLocalToWorldMatrix(m, &plain));
    EXPECT_TRUE(m.isIdentity());
    EXPECT_TRUE(transform->computeLocalToWorldMatrix(m, nullptr));
    EXPECT_TRUE(m.isIdentity());
    // Bounds come from the drawable's box: the cube around the unit sphere.
    osg::ComputeBoundsVisitor bounds;
    sky->accept(bounds);
    const osg::BoundingBox box = bounds.getBoundingBox();
    EXPECT_NEAR(box.center().length(), 0.0, 1e-4);
    // With the centre at zero, one side of an axis fixes the other, so xMax and zMin are enough
    // for those two axes.
    EXPECT_NEAR(box.xMax(), 1.0, 1e-3);
    EXPECT_NEAR(box.zMin(), -1.0, 1e-3);
}

} // namespace

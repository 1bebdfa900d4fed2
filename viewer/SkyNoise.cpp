#include "viewer/SkyNoise.h"

#include "app/UsableCpus.h"
#include "viewer/SkyTransform.h"
#include "viewer/TextureLibrary.h"

#include <QDebug>

#include <libnoise/latlon.h>
#include <libnoise/noise.h>
#include <osg/ClearNode>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osg/StateSet>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace Vwr {

namespace {

constexpr double South = -90.0;
constexpr double North = 90.0;
constexpr double West = -180.0;
constexpr double East = 180.0;

// One channel of a gradient blend, rounded the way libnoise's gradient does it (truncated
// after scaling back to 0..255), so the sky looks the same as one made by its renderer.
std::uint8_t blendChannel(std::uint8_t channel0, std::uint8_t channel1, float alpha)
{
    const float c0 = channel0 / 255.0f;
    const float c1 = channel1 / 255.0f;
    return static_cast<std::uint8_t>((c1 * alpha + c0 * (1.0f - alpha)) * 255.0f);
}

// The Perlin module samples the sphere at the point of this latitude and longitude.
double sphereValue(const noise::module::Perlin &perlin, double lat, double lon)
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    noise::LatLonToXYZ(lat, lon, x, y, z);
    return perlin.GetValue(x, y, z);
}

// Rows y0..y1-1 of the texture, three bytes per texel. The latitude and longitude advance
// by repeated addition, as the spherical noise-map builder steps them.
void fillRows(unsigned char *data, int width, int height, int y0, int y1, const osg::Vec4ub &light)
{
    const noise::module::Perlin perlin;
    const double xDelta = (East - West) / width;
    const double yDelta = (North - South) / height;
    double lat = South;
    for (int y = 0; y < y0; ++y)
        lat += yDelta;
    for (int y = y0; y < y1; ++y) {
        unsigned char *out = data + static_cast<size_t>(y) * width * 3;
        double lon = West;
        for (int x = 0; x < width; ++x) {
            const osg::Vec3ub c =
                SkyNoise::shade(static_cast<float>(sphereValue(perlin, lat, lon)), light);
            *out++ = c.r();
            *out++ = c.g();
            *out++ = c.b();
            lon += xDelta;
        }
        lat += yDelta;
    }
}

// The sky image of the last colour asked for, made once and shared by the textures of every
// scene after it: each scene (and each reload of the settings) shows the same noise, which
// takes a noticeable time to make.
osg::ref_ptr<osg::Image> sharedSkyImage(const osg::Vec4ub &light)
{
    static std::mutex mutex;
    static osg::ref_ptr<osg::Image> image;
    static osg::Vec4ub imageLight;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!image.valid() || imageLight != light) {
        image = SkyNoise::createSkyNoiseImage(2048, 1024, light);
        imageLight = light;
    }
    return image;
}

} // namespace

osg::ref_ptr<osg::Node> SkyNoise::createSkyNode(std::uint8_t red, std::uint8_t green,
                                                std::uint8_t blue)
{
    const osg::ref_ptr<osg::Image> image = sharedSkyImage(osg::Vec4ub(red, green, blue, 255));
    osg::ref_ptr<osg::Texture2D> texture = image ? TextureLibrary::createTexture(image) : nullptr;
    osg::ref_ptr<osg::StateSet> stateSet = new osg::StateSet;
    if (texture) {
        texture->setDataVariance(osg::Object::DYNAMIC);
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
        texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
        stateSet->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    }
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    stateSet->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    stateSet->setRenderBinDetails(-1, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    // Depth 1 everywhere: the sky is drawn first and every later fragment lies in front.
    osg::ref_ptr<osg::Depth> depth = new osg::Depth(osg::Depth::ALWAYS, 1.0, 1.0, true);
    stateSet->setAttributeAndModes(depth, osg::StateAttribute::ON);

    osg::ref_ptr<osg::ShapeDrawable> sphere =
        new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(0.0f, 0.0f, 0.0f), 1.0f));

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setCullingActive(false);
    geode->setStateSet(stateSet);
    geode->addDrawable(sphere);

    osg::ref_ptr<SkyTransform> transform = new SkyTransform;
    transform->setCullingActive(false);
    transform->addChild(geode);

    osg::ref_ptr<osg::ClearNode> clearNode = new osg::ClearNode;
    clearNode->setRequiresClear(false);
    clearNode->addChild(transform);
    return clearNode;
}

osg::ref_ptr<osg::Texture2D> SkyNoise::createSkyNoiseTexture(int width, int height,
                                                             std::uint8_t red, std::uint8_t green,
                                                             std::uint8_t blue, std::uint8_t alpha)
{
    osg::ref_ptr<osg::Image> image =
        createSkyNoiseImage(width, height, osg::Vec4ub(red, green, blue, alpha));
    if (!image)
        return nullptr;
    return TextureLibrary::createTexture(image);
}

osg::ref_ptr<osg::Image> SkyNoise::createSkyNoiseImage(int width, int height,
                                                       const osg::Vec4ub &light)
{
    if (width <= 0 || height <= 0) {
        qDebug() << "[Vwr::SkyNoise::createSkyNoiseImage] The size must be positive:" << width
                 << "x" << height;
        return nullptr;
    }
    auto *data = new unsigned char[static_cast<size_t>(width) * height * 3];
    osg::ref_ptr<osg::Image> image = new osg::Image;
    // The image owns the buffer from here on.
    image->setImage(width, height, 1, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, data,
                    osg::Image::USE_NEW_DELETE, 1);

    // Two million six-octave samples take about a second on one core; rows are independent
    // and the module is only read, so the work is split into bands of rows.
    const int threads = std::clamp(static_cast<int>(App::usableCpuCount()), 1, 8);
    const int band = (height + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (int y0 = band; y0 < height; y0 += band)
        workers.emplace_back(fillRows, data, width, height, y0, std::min(height, y0 + band), light);
    fillRows(data, width, height, 0, std::min(height, band), light);
    for (std::thread &worker : workers)
        worker.join();
    return image;
}

float SkyNoise::noiseAt(int x, int y, int width, int height)
{
    const noise::module::Perlin perlin;
    const double xDelta = (East - West) / width;
    const double yDelta = (North - South) / height;
    double lat = South;
    for (int i = 0; i < y; ++i)
        lat += yDelta;
    double lon = West;
    for (int i = 0; i < x; ++i)
        lon += xDelta;
    return static_cast<float>(sphereValue(perlin, lat, lon));
}

osg::Vec3ub SkyNoise::shade(float value, const osg::Vec4ub &light)
{
    const osg::Vec4ub black(0, 0, 0, 255);
    osg::Vec4ub c;
    if (!(value > -1.0f)) {
        c = light;
    } else if (value >= 1.0f) {
        c = black;
    } else {
        const float t = static_cast<float>((value - (-1.0)) / (1.0 - (-1.0)));
        for (int i = 0; i < 4; ++i)
            c[i] = blendChannel(light[i], black[i], t);
    }
    // Laid over the renderer's white background by the gradient colour's own alpha.
    const double a = c.a() / 255.0;
    osg::Vec3ub out;
    for (int i = 0; i < 3; ++i) {
        double v = (1.0 - a) * 1.0 + a * (c[i] / 255.0);
        v = std::clamp(v, 0.0, 1.0);
        out[i] = static_cast<std::uint8_t>(static_cast<unsigned>(v * 255.0) & 0xff);
    }
    return out;
}

} // namespace Vwr

/*
 * Checks how textures are loaded from image files and how the edge texture and the animated
 * oriented edge texture are kept until a reset. The tests write real PNG files into a temporary
 * directory, point the settings at them and recognise a loaded picture by its width. Kept textures
 * and settings outlive a single test, so the fixture resets both before each test and drops the
 * textures again afterwards. Captured standard output shows which failures are reported: an empty
 * name is, an unreadable file is not.
 */
#include "viewer/TextureLibrary.h"

#include "app/ConfigStore.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <osg/ImageSequence>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// Captures what is written to standard output while it lives.
class StdoutCapture
{
public:
    // rdbuf installs the new buffer and returns the old one, which is kept for the destructor.
    // Only std::cout is redirected; printf output passes by.
    StdoutCapture()
        : previous(std::cout.rdbuf(buffer.rdbuf()))
    {}
    // Runs before the members are destroyed, so std::cout never points at a dead buffer.
    ~StdoutCapture() { std::cout.rdbuf(previous); }
    std::string text() const { return buffer.str(); }

private:
    // Must stay declared before previous: members are initialised in this order, and the
    // initialiser of previous already uses buffer.
    std::ostringstream buffer;
    std::streambuf *previous;
};

// GoogleTest makes a new fixture object for each test, so each one starts with an empty directory
// of its own.
class TextureLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // directory.
        ASSERT_TRUE(dir.isValid());
        Vwr::TextureLibrary::resetTextures();
        conf()->setValue("Viewer.Textures.Edge", "");
        conf()->setValue("Viewer.Textures.OrientedEdgePrefix", "");
        conf()->setValue("Viewer.Textures.OrientedEdgeSuffix", "");
    }
    void TearDown() override { Vwr::TextureLibrary::resetTextures(); }

    static App::ConfigStore *conf() { return App::ConfigStore::getInstance(); }

    // A PNG whose width tells the files apart.
    QString writeImage(const QString &name, int width)
    {
        QImage image(width, 2, QImage::Format_RGBA8888);
        image.fill(QColor(10 * width % 256, 0, 0));
        const QString path = QDir(dir.path()).filePath(name);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return path;
    }

    static void expectRepeat(const osg::Texture2D *texture)
    {
        EXPECT_EQ(texture->getDataVariance(), osg::Object::DYNAMIC);
        EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_S), osg::Texture::REPEAT);
        EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_T), osg::Texture::REPEAT);
    }

    // Its destructor removes the directory together with the images written by the test.
    QTemporaryDir dir;
};

TEST_F(TextureLibraryTest, EmptyNameWritesMessageAndGivesNull)
{
    StdoutCapture capture;
    EXPECT_FALSE(Vwr::TextureLibrary::loadTexture("").valid());
    // The comparison is exact, so the message must end without a line break.
    EXPECT_EQ(capture.text(), "Unable to read texture from file.");
}

TEST_F(TextureLibraryTest, LoadsImageFile)
{
    const QString path = writeImage("node.png", 4);
    osg::ref_ptr<osg::Texture2D> texture = Vwr::TextureLibrary::loadTexture(path);
    ASSERT_TRUE(texture.valid());
    ASSERT_NE(texture->getImage(), nullptr);
    EXPECT_EQ(texture->getImage()->s(), 4);
    expectRepeat(texture.get());
    // Each call makes its own texture.
    EXPECT_NE(Vwr::TextureLibrary::loadTexture(path), texture);
}

// A name that cannot be read still gives a valid texture, unlike an empty name. Code that needs
// the picture has to check getImage() as well as the texture.
TEST_F(TextureLibraryTest, UnreadableFileGivesTextureWithoutImage)
{
    StdoutCapture capture;
    osg::ref_ptr<osg::Texture2D> texture =
        Vwr::TextureLibrary::loadTexture(QDir(dir.path()).filePath("missing.png"));
    ASSERT_TRUE(texture.valid());
    EXPECT_EQ(texture->getImage(), nullptr);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(TextureLibraryTest, CreateTextureWrapsImage)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    osg::ref_ptr<osg::Texture2D> texture = Vwr::TextureLibrary::createTexture(image);
    ASSERT_TRUE(texture.valid());
    EXPECT_EQ(texture->getImage(), image.get());
    expectRepeat(texture.get());
}

TEST_F(TextureLibraryTest, UnsetEdgeTextureIsNullOnEveryCall)
{
    StdoutCapture capture;
    EXPECT_FALSE(Vwr::TextureLibrary::getEdgeTexture().valid());
    EXPECT_FALSE(Vwr::TextureLibrary::getEdgeTexture().valid());
    // The message appears twice because a null result is not kept: the second call tries to load
    // again.
    EXPECT_EQ(capture.text(), "Unable to read texture from file.Unable to read texture from file.");
}

TEST_F(TextureLibraryTest, EdgeTextureIsSharedUntilReset)
{
    conf()->setValue("Viewer.Textures.Edge", writeImage("edge.png", 3));
    osg::ref_ptr<osg::Texture2D> first = Vwr::TextureLibrary::getEdgeTexture();
    ASSERT_TRUE(first.valid());
    expectRepeat(first.get());
    EXPECT_EQ(Vwr::TextureLibrary::getEdgeTexture(), first);
    EXPECT_EQ(first->getImage()->s(), 3);

    // Another key value is ignored until the reset.
    conf()->setValue("Viewer.Textures.Edge", writeImage("other.png", 5));
    EXPECT_EQ(Vwr::TextureLibrary::getEdgeTexture(), first);

    Vwr::TextureLibrary::resetTextures();
    osg::ref_ptr<osg::Texture2D> second = Vwr::TextureLibrary::getEdgeTexture();
    ASSERT_TRUE(second.valid());
    // Comparing addresses is meaningful only because first is still held; otherwise the new
    // texture could be given the same memory.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getImage()->s(), 5);
    // A holder of the old texture still has the old picture.
    EXPECT_EQ(first->getImage()->s(), 3);
}

TEST_F(TextureLibraryTest, ResetPicksUpChangedFileContent)
{
    const QString path = writeImage("edge.png", 3);
    conf()->setValue("Viewer.Textures.Edge", path);
    osg::ref_ptr<osg::Texture2D> first = Vwr::TextureLibrary::getEdgeTexture();
    ASSERT_TRUE(first.valid());
    // Same path, new content: the width goes from 3 to 6, so after the reset the file must be read
    // again and not looked up by its name.
    writeImage("edge.png", 6);
    Vwr::TextureLibrary::resetTextures();
    osg::ref_ptr<osg::Texture2D> second = Vwr::TextureLibrary::getEdgeTexture();
    ASSERT_TRUE(second.valid());
    EXPECT_EQ(second->getImage()->s(), 6);
    EXPECT_EQ(first->getImage()->s(), 3);
}

TEST_F(TextureLibraryTest, OrientedFramesAreReadInOrderWithoutLeadingZeros)
{
    // Frame i is (i + 1) pixels wide, so the sequence shows the read order.
    for (int i = 0; i < 15; ++i)
        writeImage(QString("arrow%1.png").arg(i), i + 1);
    // Decoys a zero-padded or 1-based name scheme would pick up.
    writeImage("arrow00.png", 40);
    // The 15 frames are numbered 0 to 14, so this file is one past the end.
    writeImage("arrow15.png", 41);
    conf()->setValue("Viewer.Textures.OrientedEdgePrefix", QDir(dir.path()).filePath("arrow"));
    conf()->setValue("Viewer.Textures.OrientedEdgeSuffix", ".png");

    osg::ref_ptr<osg::Texture2D> texture = Vwr::TextureLibrary::getOrientedEdgeTexture();
    ASSERT_TRUE(texture.valid());
    expectRepeat(texture.get());
    // An ImageSequence is itself an osg::Image, so the texture holds the whole animation as its
    // one image.
    auto *sequence = dynamic_cast<osg::ImageSequence *>(texture->getImage());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->getNumImageData(), 15u);
    for (unsigned int i = 0; i < 15; ++i)
        EXPECT_EQ(sequence->getImage(i)->s(), int(i) + 1) << "frame " << i;
    EXPECT_EQ(sequence->getMode(), osg::ImageSequence::PRE_LOAD_ALL_IMAGES);
    // The length is in seconds for the whole loop: 0.4 over 15 frames is about 27 ms each.
    EXPECT_DOUBLE_EQ(sequence->getLength(), 0.4);
    EXPECT_EQ(sequence->getLoopingMode(), osg::ImageStream::LOOPING);
    EXPECT_EQ(sequence->getStatus(), osg::ImageStream::PLAYING);

    EXPECT_EQ(Vwr::TextureLibrary::getOrientedEdgeTexture(), texture);
    Vwr::TextureLibrary::resetTextures();
    EXPECT_NE(Vwr::TextureLibrary::getOrientedEdgeTexture(), texture);
}

// A gap does not end the search: frames 0 and 1 are missing before the first hit and 3 to 8 after
// it. The frames found close up to indices 0, 1 and 2.
TEST_F(TextureLibraryTest, MissingFramesAreSkipped)
{
    writeImage("f2.png", 2);
    writeImage("f9.png", 9);
    writeImage("f10.png", 10);
    conf()->setValue("Viewer.Textures.OrientedEdgePrefix", QDir(dir.path()).filePath("f"));
    conf()->setValue("Viewer.Textures.OrientedEdgeSuffix", ".png");
    StdoutCapture capture;
    osg::ref_ptr<osg::Texture2D> texture = Vwr::TextureLibrary::getOrientedEdgeTexture();
    auto *sequence = dynamic_cast<osg::ImageSequence *>(texture->getImage());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->getNumImageData(), 3u);
    EXPECT_EQ(sequence->getImage(0)->s(), 2);
    EXPECT_EQ(sequence->getImage(1)->s(), 9);
    // Frame 10 comes last because the order is numeric; sorted as text, f10 would come before f2.
    EXPECT_EQ(sequence->getImage(2)->s(), 10);
    EXPECT_EQ(capture.text(), "");
}

// Without a single frame the result is still a texture with a sequence, not null, so valid() does
// not tell whether there is anything to show.
TEST_F(TextureLibraryTest, NoFramesGiveEmptySequence)
{
    osg::ref_ptr<osg::Texture2D> texture = Vwr::TextureLibrary::getOrientedEdgeTexture();
    ASSERT_TRUE(texture.valid());
    auto *sequence = dynamic_cast<osg::ImageSequence *>(texture->getImage());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->getNumImageData(), 0u);
}

} // namespace

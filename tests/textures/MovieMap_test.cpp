// Movie textures on movies written here: the texture's size and wrapping,
// world files, playback as the scene's idle passes see it, a movie's end,
// the music hook, frames larger than the texture GL gives, and a movie
// draped with generated coordinates lying upright on its world rectangle.

#include "textures/MovieMap.h"

#include "engine/base/MusicHook.h"
#include "kelp/AVReader.h"
#include "tests/support/MovieWriter.h"

#include "TextureTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

class MovieMapTest : public OffscreenGLSuite {
protected:
    static void SetUpTestSuite() {
        OffscreenGLSuite::SetUpTestSuite();
        folder = new ScratchDir;
        movietest::MovieSpec spec;
        spec.path = folder->at("quadrants.mpg");
        spec.frames = 8;
        spec.fps = 25;
        spec.toneHz = 440;
        ASSERT_EQ(movietest::writeMovie(spec), "");
    }
    static void TearDownTestSuite() {
        delete folder;
        OffscreenGLSuite::TearDownTestSuite();
    }

    // A movie texture loaded from the path (stderr kept quiet).
    static std::unique_ptr<MovieMap> loaded(const std::string& path, int expected = 0) {
        auto movie = std::make_unique<MovieMap>();
        movie->setFileName(path);
        EXPECT_EQ(movie->Load(), expected) << path;
        return movie;
    }
    // Builds the texture as the first bind does.
    static void build(MovieMap& movie) {
        movie.bind();
        movie.unbind();
    }
    static GLint wrapOf(const MovieMap& movie) {
        GLint wrap = 0;
        glBindTexture(GL_TEXTURE_2D, movie.getTextureName());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        return wrap;
    }
    // Plays unthrottled until a frame reached the texture.
    static bool firstFrameUploaded(MovieMap& movie) {
        movie.setClockUnthrottled(true);
        movie.play();
        for (int i = 0; i < 5000; ++i) {
            movie.update(0.0);
            if (movie.getDecoder()->GetFrameSerial() > 0) {
                movie.update(0.0);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static inline ScratchDir* folder = nullptr;
};

}  // namespace

TEST_F(MovieMapTest, AMovieOf352By240GetsA512By256TextureClampedOrRepeated) {
    REQUIRE_OFFSCREEN_GL(*gl);
    struct Case {
        const char* file;
        const char* world;
        GLint wrap;
    };
    for (const Case& c : {Case{"quadrants.mpg", nullptr, GL_CLAMP_TO_EDGE},
                          Case{"clamped.mgw", "1 0 0 -1 0 240\n", GL_CLAMP_TO_EDGE},
                          Case{"repeated.mgw", "1 0 0 -1 0 240\nREPEAT\n", GL_REPEAT},
                          Case{"repeating.mgw", "2 0 0 -2 100 480 REPEATING\n", GL_REPEAT}}) {
        std::string path = folder->at(c.file);
        if (c.world) {
            folder->file(c.file, c.world);
            std::filesystem::copy_file(folder->at("quadrants.mpg"),
                                       path.substr(0, path.size() - 3) + "mpg",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        auto movie = loaded(path);
        EXPECT_TRUE(movie->isLoaded());
        EXPECT_EQ(movie->getImageWidth(), 352);
        EXPECT_EQ(movie->getImageHeight(), 240);
        build(*movie);
        EXPECT_EQ(movie->getTextureWidth(), 512) << c.file;
        EXPECT_EQ(movie->getTextureHeight(), 256) << c.file;
        EXPECT_FLOAT_EQ(movie->getRepeatS(), 0.6875f);
        EXPECT_FLOAT_EQ(movie->getRepeatT(), 0.9375f);
        EXPECT_EQ(wrapOf(*movie), c.wrap) << c.file;
    }
    // A world file's corner and pixel size place the lower-left corner.
    auto placed = loaded(folder->at("repeating.mgw"));
    EXPECT_FLOAT_EQ(placed->getOriginX(), 100.0f);
    EXPECT_FLOAT_EQ(placed->getOriginY(), 0.0f);
    EXPECT_FLOAT_EQ(placed->getImageExtentX(), 704.0f);
    EXPECT_FLOAT_EQ(placed->getImageExtentY(), 480.0f);
}

TEST_F(MovieMapTest, AWorldFileThatRotatesOrCannotPlaceFailsToLoad) {
    for (const char* world : {"1 0.5 0 -1 0 0\n", "1 0 0.5 -1 0 0\n", "0 0 0 -1 0 0\n",
                              "1 0 0 -1 0\n", "1 0 0 -1 nan 0\n",
                              // Pixel sizes whose extent overflows a float.
                              "1e38 0 0 -1 0 0\n", "1 0 0 -1e38 0 -3e38\n"}) {
        folder->file("bad.mgw", world);
        std::filesystem::copy_file(folder->at("quadrants.mpg"), folder->at("bad.mpg"),
                                   std::filesystem::copy_options::overwrite_existing);
        auto movie = loaded(folder->at("bad.mgw"), 1);
        EXPECT_FALSE(movie->isLoaded()) << world;
    }
    // A movie the decoder cannot open fails; Init falls back to grey.
    folder->file("junk.mpg", "not a movie");
    auto junk = loaded(folder->at("junk.mpg"), 1);
    EXPECT_FALSE(junk->hasDecoder());
}

TEST_F(MovieMapTest, UpdateFollowsPlaybackAndAnimationEndsWithStopRewindAndTheEnd) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto movie = loaded(folder->at("quadrants.mpg"));
    EXPECT_FALSE(movie->update(0.0));  // neither built nor playing
    EXPECT_FALSE(movie->isAnimated());
    build(*movie);
    EXPECT_FALSE(movie->update(0.0));  // not playing
    movie->play();
    EXPECT_TRUE(movie->isAnimated());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(movie->update(double(i)));
    movie->stop();
    EXPECT_FALSE(movie->isAnimated());
    EXPECT_FALSE(movie->update(0.0));
    movie->play();
    EXPECT_TRUE(movie->isAnimated());
    movie->rewind();
    EXPECT_FALSE(movie->isAnimated());

    // Without looping, the movie's end ends the animation.
    movie->setLoop(false);
    movie->play();
    bool ended = false;
    for (int i = 0; i < 5000 && !ended; ++i) {
        movie->update(0.0);
        ended = !movie->isAnimated();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(movie->update(0.0));

    // No description file.
    EXPECT_EQ(movie->Save(folder->at("saved.mgw")), 1);
    EXPECT_FALSE(std::filesystem::exists(folder->at("saved.mgw")));
}

TEST_F(MovieMapTest, TheLastMovieToPlayHoldsTheHookAndEachReleasesOnlyItsOwn) {
    auto first = loaded(folder->at("quadrants.mpg"));
    if (!first->isMixerOpen())
        GTEST_SKIP() << "no audio mixer";
    auto second = loaded(folder->at("quadrants.mpg"));
    first->play();
    EXPECT_TRUE(first->hasMusicHook());
    second->play();
    EXPECT_TRUE(second->hasMusicHook());
    EXPECT_FALSE(first->hasMusicHook());
    first.reset();  // releases nothing of the second's
    EXPECT_TRUE(second->hasMusicHook());
    second->stop();
    EXPECT_TRUE(second->hasMusicHook());  // a stopped movie adds silence
    second->Clear();  // the decoder goes: the hook first
    EXPECT_FALSE(second->hasMusicHook());
}

TEST_F(MovieMapTest, AFrameLargerThanTheTextureIsScaledToFit) {
    REQUIRE_OFFSCREEN_GL(*gl);
    movietest::MovieSpec spec;
    spec.path = folder->at("wide.nut");
    spec.codec = "png";
    spec.width = 8192;
    spec.height = 100;
    spec.frames = 2;
    spec.fps = 25;
    ASSERT_EQ(movietest::writeMovie(spec), "");
    auto movie = loaded(spec.path);
    build(*movie);
    // 8194 rounds to 16384 texels; halved (both ways) to the cap.
    EXPECT_EQ(movie->getTextureWidth(), 8192);
    EXPECT_EQ(movie->getTextureHeight(), 64);
    EXPECT_EQ(movie->getShownWidth(), 8192);
    EXPECT_EQ(movie->getShownHeight(), 64);
    ASSERT_TRUE(firstFrameUploaded(*movie));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The bottom right quadrant fills the texture's last rows.
    std::vector<unsigned char> texels(std::size_t(8192) * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, movie->getTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const unsigned char* last = texels.data() + (std::size_t(60) * 8192 + 8000) * 4;
    EXPECT_GT(last[0], 200);
    EXPECT_GT(last[2], 200);
    movie->stop();
}

TEST_F(MovieMapTest, DrapedWithGeneratedCoordinatesTheMovieLiesUprightOnItsWorldRectangle) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // World x 1000 to 1352, y 2000 to 2240.
    folder->file("placed.mgw", "1 0 0 -1 1000 2240\n");
    std::filesystem::copy_file(folder->at("quadrants.mpg"), folder->at("placed.mpg"),
                               std::filesystem::copy_options::overwrite_existing);
    auto movie = loaded(folder->at("placed.mgw"));
    build(*movie);
    ASSERT_TRUE(firstFrameUploaded(*movie));
    movie->stop();
    // An object at (1100, 2050) draws the rectangle in its own coordinates.
    const double origin[3] = {1100.0, 2050.0, 0.0};
    beginFrame(1000, 2000, 352, 240);
    glTranslated(origin[0], origin[1], origin[2]);
    movie->bindGenerated(origin);
    drawRect(-100, -50, 252, 190, 0);
    movie->unbind();
    const Rgba topLeft = readPixel(12, 52), topRight = readPixel(52, 52);
    const Rgba bottomLeft = readPixel(12, 12), bottomRight = readPixel(52, 12);
    EXPECT_GT(topLeft[0], 180);
    EXPECT_LT(topLeft[1], 80);
    EXPECT_GT(topRight[1], 180);
    EXPECT_LT(topRight[0], 80);
    EXPECT_GT(bottomLeft[2], 180);
    EXPECT_LT(bottomLeft[0], 80);
    EXPECT_GT(bottomRight[0], 180);
    EXPECT_GT(bottomRight[1], 180);
    EXPECT_GT(bottomRight[2], 180);

    // Bound with coordinates of its own, 0 to 1 spans the frame upright.
    beginFrame(0, 0, 1, 1);
    movie->bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    movie->unbind();
    EXPECT_GT(readPixel(12, 52)[0], 180);
    EXPECT_GT(readPixel(12, 12)[2], 180);
    GLint depth = 0;
    glMatrixMode(GL_TEXTURE);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(depth, 1);
}

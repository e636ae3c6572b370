// Off-screen frame buffers in a real GL context (Mesa under Xvfb): what is
// drawn into one reads back from it at its own size, whatever the
// context's drawable; sizes beyond the largest are refused before any
// allocation; unbinding returns drawing to the window.
#include "tests/wq/OffscreenGL.h"

#include "kelp/FramebufferObject.h"

#include <array>


namespace {

class FramebufferObjectTest : public OffscreenGLSuite {};

// The colour of pixel (x, y) of the current read buffer.
std::array<int, 4> fboPixelAt(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

}  // namespace

TEST_F(FramebufferObjectTest, DrawsAndReadsBackBeyondTheDrawablesSize) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ASSERT_TRUE(kelp::FramebufferObject::isSupported());
    const int largest = kelp::FramebufferObject::maxSize();
    ASSERT_GE(largest, 1024);

    kelp::FramebufferObject buffer;
    buffer.bind();
    EXPECT_FALSE(buffer.isGood());  // nothing attached yet
    // The context's own drawable is 64 x 64.
    ASSERT_TRUE(buffer.createBuffer(GL_RGBA, 300, 200, "default"));
    ASSERT_TRUE(buffer.createDepthBuffer(GL_DEPTH_COMPONENT24, 300, 200));
    EXPECT_TRUE(buffer.isGood());
    EXPECT_EQ(buffer.attachmentOf("default"), unsigned(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(buffer.attachmentOf("other"), 0u);

    glViewport(0, 0, 300, 200);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(250, 150, 50, 50);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(fboPixelAt(0, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(fboPixelAt(299, 199), (std::array<int, 4>{255, 0, 0, 255}));

    buffer.unBind();
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    glViewport(0, 0, 64, 64);
}

TEST_F(FramebufferObjectTest, RefusesSizesBeyondTheLargestAndWhileUnbound) {
    REQUIRE_OFFSCREEN_GL(*gl);
    const int largest = kelp::FramebufferObject::maxSize();
    kelp::FramebufferObject buffer;
    // Not bound: nothing to attach to.
    EXPECT_FALSE(buffer.createBuffer(GL_RGBA, 16, 16, "default"));
    buffer.bind();
    EXPECT_FALSE(buffer.createBuffer(GL_RGBA, largest + 1, 16, "default"));
    EXPECT_FALSE(buffer.createBuffer(GL_RGBA, 16, 0, "default"));
    EXPECT_FALSE(buffer.createDepthBuffer(GL_DEPTH_COMPONENT24, 16, largest + 1));
    EXPECT_FALSE(buffer.isGood());
    // A name given again replaces its buffer at the same attachment.
    ASSERT_TRUE(buffer.createBuffer(GL_RGBA, 16, 16, "default"));
    ASSERT_TRUE(buffer.createBuffer(GL_RGBA, 32, 32, "default"));
    EXPECT_EQ(buffer.attachmentOf("default"), unsigned(GL_COLOR_ATTACHMENT0));
    ASSERT_TRUE(buffer.createBuffer(GL_RGBA, 32, 32, "second"));
    EXPECT_EQ(buffer.attachmentOf("second"), unsigned(GL_COLOR_ATTACHMENT0 + 1));
    EXPECT_TRUE(buffer.isGood());
    buffer.unBind();
}

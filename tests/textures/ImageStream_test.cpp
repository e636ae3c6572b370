// Image streams as scripts make and feed them: tq newobject, connect to a
// sender on 127.0.0.1 and rows over the loopback (a sender on 127.0.0.2,
// or on another port, is not heard), the raster that holds at the scene
// time, the texture list and the objects that drape a stream, and what a
// bind does before and after a raster holds.

#include <gtest/gtest.h>
#include <tcl.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/ProgramWide.h"
#include "textures/ImageStream.h"
#include "tq/tqCommandInterface.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/RasterRows.h"

#include "TextureTestSupport.h"

namespace {

// A UDP sender bound to host (127.0.0.1 or 127.0.0.2) at a port of its own.
struct RowSender {
    // Stays -1 when the bind fails, so the destructor closes nothing and a test can check it
    // before sending.
    int fd = -1;
    std::uint16_t port = 0;
    explicit RowSender(const char* host) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Zeroed, so sin_port is 0 and the system picks a free port; two senders on one host
        // therefore differ by port alone.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        inet_pton(AF_INET, host, &where.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        // The chosen port is known only after the bind, so it is read back here, in network byte
        // order.
        socklen_t length = sizeof where;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
        port = ntohs(where.sin_port);
    }
    ~RowSender() {
        if (fd >= 0)
            ::close(fd);
    }
    // Every row of a width x height raster of one colour at the time.
    void raster(std::uint16_t to, double time, int width, int height, std::uint8_t value) {
        for (int row = 0; row < height; ++row)
            send(to, rasterrows::datagram(time, row, height, width, 4, value));
    }
    void send(std::uint16_t to, const std::vector<std::uint8_t>& bytes) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(to);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&target),
                 sizeof target);
    }
};

class ImageStreamTest : public OffscreenGLSuite {
protected:
    void SetUp() override {
        CategoryNodes::attachToRoot();
        holder = std::make_unique<Scene3D>(0, nullptr);
        tcl = Tcl_CreateInterp();
        ASSERT_EQ(0, commands.createCommand(tcl));
    }
    // The interpreter goes first, so no script command can run against a scene already destroyed.
    // The commands member outlives both, being destroyed with the fixture.
    void TearDown() override {
        Tcl_DeleteInterp(tcl);
        holder.reset();
    }
    // Keeps a copy of the interpreter's result, valid until the next eval replaces it; failed
    // assertions print it.
    int eval(const std::string& script) {
        const int code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    // Null also when the name belongs to an object that is not an ImageStream.
    ImageStream* stream(const std::string& name) {
        return dynamic_cast<ImageStream*>(holder->findObjectByName(name));
    }
    // The stream's port after `connect 127.0.0.1 <sender's port>`.
    std::uint16_t connect(const std::string& name, std::uint16_t senderPort) {
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a
        // failure the result holds a message instead of a number, and atoi normally makes that 0.
        EXPECT_EQ(eval("tq tellObject " + name + " connect 127.0.0.1 " + std::to_string(senderPort)),
                  TCL_OK)
            << result;
        return std::uint16_t(std::atoi(result.c_str()));
    }
    // Waits (up to 5 s) until what was sent has passed the stages.
    static bool awaitRasters(ImageStream* s, std::size_t count) {
        if (!awaitLoopbackDelivery())
            return false;
        // The loop only sleeps and reads the count, which has to rise on other threads. It returns
        // once count is reached, so a test that wants no more than that must compare the exact
        // count afterwards.
        for (int i = 0; i < 5000; ++i) {
            if (s->rasterCount() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::unique_ptr<Scene3D> holder;
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
    std::string result;
};

}  // namespace

TEST_F(ImageStreamTest, RowsFromItsSenderBecomeTheRasterThatHoldsAtTheSceneTime) {
    ASSERT_EQ(eval("tq newobject ImageStream camera"), TCL_OK) << result;
    ImageStream* camera = stream("camera");
    ASSERT_NE(camera, nullptr);
    RowSender sender("127.0.0.1");
    RowSender other("127.0.0.1");
    RowSender elsewhere("127.0.0.2");
    const std::uint16_t port = connect("camera", sender.port);
    ASSERT_NE(port, 0);
    // Bound where streamAddress says: the loopback unless set.
    kelp::Socket::Address local;
    camera->getSocket().GetLocalAddress(local);
    EXPECT_EQ(local.GetName(), "127.0.0.1");

    if (elsewhere.fd >= 0)
        elsewhere.raster(port, 5.0, 4, 2, 50);
    // The foreign rasters are sent first and carry earlier times. Had the one at 6.0 been taken,
    // the count would pass 2 and the scene time 9.0 below would show 60 instead of nothing.
    other.raster(port, 6.0, 4, 2, 60);
    sender.raster(port, 10.0, 4, 2, 100);
    sender.raster(port, 20.0, 4, 2, 200);
    ASSERT_TRUE(awaitRasters(camera, 2));
    EXPECT_EQ(camera->rasterCount(), 2u);

    struct Case {
        double time;
        int value;  // -1: none holds
    };
    // The time going back takes the earlier raster again.
    for (const Case& c : {Case{4.0, -1}, Case{10.0, 100}, Case{15.0, 100}, Case{25.0, 200},
                          Case{12.0, 100}, Case{9.0, -1}}) {
        // The raster that holds is the latest one not after the scene time: 15 takes the raster of
        // 10, 25 that of 20, and 9 precedes both, so none holds.
        camera->Idle(c.time);
        const auto& raster = camera->getCurrentRaster();
        // Pixel (3, 1) is the last of the 4 x 2 raster, so the second row must have arrived too.
        if (c.value < 0)
            EXPECT_EQ(raster, nullptr) << c.time;
        else
            ASSERT_TRUE(raster && raster->at(3, 1) == kelp::Pixel(std::uint8_t(c.value))) << c.time;
    }
}

TEST_F(ImageStreamTest, ASecondConnectFollowsTheNewSenderWithoutWiringTwice) {
    ASSERT_EQ(eval("tq newobject ImageStream camera"), TCL_OK) << result;
    ImageStream* camera = stream("camera");
    RowSender first("127.0.0.1"), second("127.0.0.1");
    const std::uint16_t port = connect("camera", first.port);
    EXPECT_EQ(connect("camera", second.port), port);
    EXPECT_EQ(camera->getAdapter().OutQueueCount(), 1u);
    EXPECT_EQ(camera->getSocketProducer().OutQueueCount(), 1u);
    // The first sender's raster is the older, so time 100 would show the second's value 2 even if
    // both were taken. The count of 1 is what proves the first is no longer heard.
    first.raster(port, 1.0, 2, 2, 1);
    second.raster(port, 2.0, 2, 2, 2);
    ASSERT_TRUE(awaitRasters(camera, 1));
    camera->Idle(100.0);
    ASSERT_NE(camera->getCurrentRaster(), nullptr);
    EXPECT_EQ(camera->getCurrentRaster()->at(0, 0), kelp::Pixel(2));
    EXPECT_EQ(camera->rasterCount(), 1u);

    EXPECT_EQ(eval("tq tellObject camera connect 127.0.0.1"), TCL_ERROR);
    EXPECT_EQ(result, "usage: connect address port");
}

TEST_F(ImageStreamTest, EveryStreamIsListedAndADeletedOneLeavesTheListAndItsDrapers) {
    // A baseline, so the test holds however many textures the scene starts with.
    const int before = holder->getTextureCount();
    ASSERT_EQ(eval("tq newobject ImageStream {}"), TCL_OK) << result;
    ASSERT_EQ(eval("tq newobject ImageStream {}"), TCL_OK) << result;
    ASSERT_EQ(eval("tq newobject ImageStream live"), TCL_OK) << result;
    EXPECT_EQ(holder->getTextureCount(), before + 3);
    ImageStream* live = stream("live");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(holder->FindTexture("live"), static_cast<TextureMap*>(live));

    // An object draping the stream, which is also the scene's default.
    ASSERT_EQ(eval("tq newobject ObjectCollection drape"), TCL_OK) << result;
    Object* drape = holder->findObjectByName("drape");
    ASSERT_NE(drape, nullptr);
    drape->setTexture(live);
    holder->SetDefaultTexture(live->getId());
    // Must hold before the delete, or the checks after it would not cover losing the scene's
    // current texture.
    ASSERT_EQ(holder->getCurrentTexture(), static_cast<TextureMap*>(live));

    ASSERT_EQ(eval("tq tellObject live delete"), TCL_OK) << result;
    holder->getRoot()->removeObject(nullptr);
    // From here the checks go by name, by count and through the drape and the scene, not through
    // live, which may no longer point to an object.
    EXPECT_EQ(holder->FindTexture("live"), nullptr);
    EXPECT_EQ(holder->getTextureCount(), before + 2);
    EXPECT_EQ(drape->getOwnTexture(), nullptr);
    EXPECT_NE(holder->getCurrentTexture(), nullptr);
}

TEST_F(ImageStreamTest, NothingIsBoundBeforeARasterHoldsThenTheRasterIs) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ASSERT_EQ(eval("tq newobject ImageStream camera"), TCL_OK) << result;
    ImageStream* camera = stream("camera");
    // Depth of the texture matrix stack, 1 when nothing is pushed. It leaves the matrix mode at
    // GL_MODELVIEW.
    auto depth = [] {
        GLint levels = 0;
        glMatrixMode(GL_TEXTURE);
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &levels);
        glMatrixMode(GL_MODELVIEW);
        return levels;
    };
    camera->Idle(0.0);
    // Nothing is connected yet, so no raster holds. The bind must still push, since unbind pops
    // whether or not a texture was bound.
    camera->bind();
    EXPECT_EQ(depth(), 2);  // every bind pushes a level
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(camera->getLiveTexture());
    camera->unbind();
    EXPECT_EQ(depth(), 1);

    RowSender sender("127.0.0.1");
    const std::uint16_t port = connect("camera", sender.port);
    // One row of a raster 2 wide and 1 high at time 3.0. The two pixels differ in every colour
    // channel, so swapped texels or channels would show.
    auto row = rasterrows::datagram(3.0, 0, 1, 2, 4, 0);
    const kelp::Pixel left(10, 20, 30, 255), right(40, 50, 60, 255);
    rasterrows::setElement(row, 0, &left, 4);
    rasterrows::setElement(row, 1, &right, 4);
    sender.send(port, row);
    ASSERT_TRUE(awaitRasters(camera, 1));
    // Exactly the raster's own time, which is already enough for it to hold.
    camera->Idle(3.0);
    camera->bind();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(camera->getLiveTexture());
    // glGetTexImage writes the whole level, so room for two texels relies on the texture being
    // exactly 2 x 1, not rounded up.
    std::vector<kelp::Pixel> texels(2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels[0], left);
    EXPECT_EQ(texels[1], right);
    camera->unbind();
    EXPECT_EQ(depth(), 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

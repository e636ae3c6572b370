// Distortion grids as scripts make and feed them: tq newobject, connect to
// a sender on the loopback, grids of float pairs row by row, nothing drawn
// before a grid holds at the scene time, then the grid stood up in the
// object's x-z plane.

#include <gtest/gtest.h>
#include <tcl.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "objects/DistortionGrid.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/RasterRows.h"
#include "tests/wq/OffscreenGL.h"

#include "ObjectsTestSupport.h"

namespace {

using objects_test::TclScene;

// Polygons drawn by the object, through GL's feedback buffer.
int drawnPolygons(DistortionGrid* grid, float* depthMin = nullptr) {
    std::vector<GLfloat> buffer(4096);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 3, -1, 3, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    grid->Draw(0.0f, nullptr);
    const GLint used = glRenderMode(GL_RENDER);
    int polygons = 0;
    for (GLint i = 0; i < used;) {
        const int n = int(buffer[std::size_t(i) + 1]);
        ++polygons;
        i += 2;
        for (int v = 0; v < n; ++v, i += 3)
            if (depthMin)
                *depthMin = std::min(*depthMin, buffer[std::size_t(i) + 2]);
    }
    return polygons;
}

}  // namespace

TEST(DistortionGridObject, GridsFromItsSenderAreDrawnOnceOneHolds) {
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject DistortionGrid sheet"), TCL_OK) << tcl.result;
    auto* grid = dynamic_cast<DistortionGrid*>(tcl.scene.findObjectByName("sheet"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getTypeInfo()->name, "DistortionGrid");
    EXPECT_EQ(grid->getTypeInfo()->extension, "");

    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(sender, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    socklen_t length = sizeof where;
    ::getsockname(sender, reinterpret_cast<sockaddr*>(&where), &length);
    ASSERT_EQ(tcl.eval("tq tellObject sheet connect 127.0.0.1 " + std::to_string(ntohs(where.sin_port))),
              TCL_OK)
        << tcl.result;
    const int port = std::atoi(tcl.result.c_str());

    // A 2 x 2 grid at time 4: the unit square, its upper row at y 2.
    for (int row = 0; row < 2; ++row) {
        auto bytes = rasterrows::datagram(4.0, row, 2, 2, 8, 0);
        for (int c = 0; c < 2; ++c) {
            const float point[2] = {float(c), float(2 * row)};
            rasterrows::setElement(bytes, std::size_t(c), point, 8);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ASSERT_TRUE(awaitLoopbackDelivery());
    for (int i = 0; i < 5000 && grid->rasterCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(sender);

    grid->Idle(3.0);
    EXPECT_EQ(drawnPolygons(grid), 0);  // nothing holds yet
    grid->Idle(4.0);
    ASSERT_NE(grid->getCurrentRaster(), nullptr);
    float depthMin = 2;
    // Turned up about x: the grid's y runs along the object's z, which
    // the view's depth shows (z 2 of -5..5 is depth 0.3).
    EXPECT_EQ(drawnPolygons(grid, &depthMin), 2);
    EXPECT_NEAR(depthMin, 0.3f, 1e-4);
}

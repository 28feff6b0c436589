// The EGL devices a composition can choose: the list (the software renderer is one), a chosen device's context
// rendering, and an unknown number refused with the devices there are.
#include <gtest/gtest.h>

#include <string>

#include "RynGlContext.h"
#include "RynGlDevices.h"

namespace {

TEST(RynGlDevices, TheSoftwareRendererIsAmongTheDevicesInEglsOrder) {
    std::string error;
    std::vector<ryn::GlDeviceDescription> devices = ryn::listGlDevices(error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(devices.empty());
    bool software = false;
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].index, static_cast<int>(i));
        EXPECT_FALSE(devices[i].name.empty());
        if (devices[i].isSoftware) software = devices[i].name == "software renderer";
    }
    EXPECT_TRUE(software);
}

TEST(RynGlDevices, AnUnknownNumberIsRefusedWithTheDevicesThereAre) {
    std::string error;
    const size_t count = ryn::listGlDevices(error).size();
    char message[512] = "";
    for (long index : {static_cast<long>(count), 1023L, -1L}) {
        EXPECT_EQ(RynGlDevices__choose(index, message, sizeof message), 0) << index;
        EXPECT_NE(std::string(message).find("there is no GPU " + std::to_string(index) + ": this machine has "),
                  std::string::npos)
            << message;
        EXPECT_NE(std::string(message).find("software renderer"), std::string::npos) << message;
    }
    EXPECT_EQ(ryn::chosenGlDevice(), -1) << "a refused number chooses nothing";
    // A message cut to the buffer's size stays a terminated text.
    char small[8];
    EXPECT_EQ(RynGlDevices__choose(1023, small, sizeof small), 0);
    EXPECT_EQ(std::string(small), "there i");
}

TEST(RynGlDevices, TheContextIsMadeOnTheChosenDevice) {
    std::string error;
    std::vector<ryn::GlDeviceDescription> devices = ryn::listGlDevices(error);
    int software = -1;
    for (const ryn::GlDeviceDescription &device : devices)
        if (device.isSoftware) software = device.index;
    ASSERT_GE(software, 0);
    char message[256] = "";
    ASSERT_EQ(RynGlDevices__choose(software, message, sizeof message), 1) << message;
    EXPECT_EQ(ryn::chosenGlDevice(), software);
    // The process's one context is made at the first block, on the device: it runs and draws.
    bool ran = false;
    std::string renderer;
    RynGlContext_perform([&](RynGlContext) {
        ran = true;
        const GLubyte *name = glGetString(GL_RENDERER);
        if (name) renderer = reinterpret_cast<const char *>(name);
    });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(renderer.empty());
}

}  // namespace

// The tests share one QApplication, owned by the platform as in the program.
#include <gmock/gmock.h>

#include <cstdlib>

#include "platform_qt/Support.h"

namespace scribolta::testing {

namespace {
platform::qt::QtPlatform* thePlatform = nullptr;
}

platform::qt::QtPlatform& testPlatform() {
    return *thePlatform;
}

}  // namespace scribolta::testing

int main(int argc, char** argv) {
    // CTest sets this too; test discovery runs the binary without it.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleMock(&argc, argv);
    scribolta::platform::qt::QtPlatform platform(argc, argv);
    scribolta::testing::thePlatform = &platform;
    return RUN_ALL_TESTS();
}

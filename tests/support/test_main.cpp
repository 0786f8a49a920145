#include <gtest/gtest.h>

#include "platform/testing/hooks.h"

int main(int argc, char** argv) {
    // Headless unless a test run asks otherwise.
    mw::set_environment("SDL_VIDEODRIVER", "dummy", false);
    mw::set_environment("SDL_AUDIODRIVER", "dummy", false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

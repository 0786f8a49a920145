#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void set_unless_set(const char* name, const char* value) {
#ifdef _WIN32
    if (!std::getenv(name)) _putenv_s(name, value);
#else
    setenv(name, value, 0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Headless unless a test run asks otherwise.
    set_unless_set("SDL_VIDEODRIVER", "dummy");
    set_unless_set("SDL_AUDIODRIVER", "dummy");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

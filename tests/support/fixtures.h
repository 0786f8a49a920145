#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/image.h"

namespace mw::test {

// Runs each test in a fresh, empty working directory, so asset files are exactly those
// the test writes. The previous directory is restored afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir;

private:
    std::filesystem::path previous_;
};

// Writes a width x height PNG of one colour into the working directory.
void write_png(const std::string& name, int width, int height, Rgba color);

// Writes arbitrary bytes to a file.
void write_file(const std::string& name, const std::string& bytes);

}  // namespace mw::test

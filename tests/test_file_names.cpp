#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/image.h"
#include "support/fixtures.h"

namespace mw {
namespace {

// The game names its files in UTF-8; the file system is asked in its own terms, whatever
// the system's code page (Windows) or locale.
std::filesystem::path native(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

void write_native(const std::string& utf8, const std::string& bytes) {
    std::ofstream out(native(utf8), std::ios::binary);
    out << bytes;
}

class FileNames : public test::TempDirTest {};

// Names in several scripts, with spaces, each also inside a folder named the same way, as
// a player's download folder may be.
const std::vector<std::string> kNames = {
    "plain.png",
    "with spaces.png",
    "Gr\xC3\xBC\xC3\x9F" "e \xC3\xA0 \xC3\xA9t\xC3\xA9.png",            // Grüße à été
    "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.png",                       // Ωμέγα
    "\xE5\x9B\xBE\xE7\x89\x87 \xE4\xB8\x80.png",                          // 图片 一
    "smile \xF0\x9F\x99\x82.png",                                          // beyond the BMP
};
const std::string kFolder = "D\xC3\xA9j\xC3\xA0 vu \xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Déjà vu Папка

TEST_F(FileNames, AreFoundReadAndStampedInAnyLetters) {
    std::filesystem::create_directory(native(kFolder));
    for (const std::string& base : kNames) {
        for (const std::string& name : {base, kFolder + "/" + base}) {
            const std::string bytes = "bytes of " + name;
            write_native(name, bytes);
            EXPECT_TRUE(file_exists(name)) << name;
            FileStamp stamp;
            const auto read = file_bytes(name, 1024, &stamp);
            ASSERT_TRUE(read.has_value()) << name;
            EXPECT_EQ(std::string(read->begin(), read->end()), bytes) << name;
            EXPECT_EQ(stamp.size, bytes.size()) << name;
            const auto stamped = file_stamp(name);
            ASSERT_TRUE(stamped.has_value()) << name;
            EXPECT_EQ(*stamped, stamp) << name;
        }
    }
}

TEST_F(FileNames, AFolderOrNothingOfThatNameIsMissing) {
    const std::string folder = kNames[4];
    std::filesystem::create_directory(native(folder));
    for (const std::string& name : {folder, std::string("nothing here.png"), kFolder + "/" + kNames[2]}) {
        EXPECT_FALSE(file_exists(name)) << name;
        EXPECT_FALSE(file_stamp(name).has_value()) << name;
        EXPECT_THROW(file_bytes(name, 1024), PlatformError) << name;
        EXPECT_THROW(file_stream(name), PlatformError) << name;
    }
}

TEST_F(FileNames, APictureLoadsUnderAnyName) {
    test::write_png("source.png", 3, 2, Rgba{10, 20, 30, 255});
    std::ifstream in("source.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& name : kNames) {
        write_native(name, png);
        const Image image = image_load(name, true);
        EXPECT_EQ(image.width(), 3) << name;
        EXPECT_EQ(image.height(), 2) << name;
    }
}

}  // namespace
}  // namespace mw

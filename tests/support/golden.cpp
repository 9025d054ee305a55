#include "support/golden.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

std::filesystem::path goldenPath(std::string_view relative)
{
    return std::filesystem::path(BRELUX_SOURCE_DIR) / "tests/golden" / relative;
}

void expectGoldenFile(std::string_view relative, std::string_view actual)
{
    const std::filesystem::path path = goldenPath(relative);
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, actual);
        ADD_FAILURE() << "new reference written, look at it and run again: " << path;
        return;
    }
    EXPECT_EQ(readFile(path), actual) << "differs from " << path;
}

void expectGoldenFile(std::string_view relative, const std::vector<uint8_t>& actual)
{
    expectGoldenFile(relative, std::string_view(reinterpret_cast<const char*>(actual.data()), actual.size()));
}

void expectGoldenImage(std::string_view relative, const RgbImage& image)
{
    const std::filesystem::path path = goldenPath(relative);
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(writePng(path.string(), image));
        FAIL() << "new reference written, look at it and run again: " << path;
    }
    std::optional<RgbImage> golden = readPng(path.string());
    ASSERT_TRUE(golden.has_value()) << "cannot read " << path;
    ASSERT_EQ(golden->width, image.width) << path;
    ASSERT_EQ(golden->height, image.height) << path;
    ASSERT_EQ(golden->rgb.size(), image.rgb.size()) << path;
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (image.rgb[i] != golden->rgb[i] || image.rgb[i + 1] != golden->rgb[i + 1] ||
            image.rgb[i + 2] != golden->rgb[i + 2])
            ++differing;
    EXPECT_EQ(differing, 0u) << "pixels differ from " << path;
}

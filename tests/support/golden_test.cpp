// The golden helpers themselves, on references in a scratch directory: a failed comparison
// leaves the actual output beside the reference as NAME-ACTUAL.EXT, a passing one removes it,
// and a missing reference is written and fails without any evidence file.
#include "support/golden.h"

#include "support/files.h"
#include "support/scratch.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 2x1 picture: one pixel of `left`, then a black one.
RgbImage twoPixels(uint8_t left)
{
    // The picture is built by hand, so its size and its byte count have to be kept in step: three
    // bytes per pixel make six values for 2x1.
    RgbImage image;
    image.width = 2;
    image.height = 1;
    image.rgb = {left, left, left, 0, 0, 0};
    return image;
}

// GoogleTest builds a new fixture for every test, so each one has a directory of its own and may
// reuse names such as screen.png.
class Golden : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running; with an empty path the references
    // would land relative to the current directory.
    void SetUp() override { ASSERT_FALSE(scratch.path.empty()); }
    ScratchDirectory scratch{"golden"};
};

TEST_F(Golden, TheEvidenceIsNamedAfterTheReference)
{
    EXPECT_EQ(actualPath("a/plotter/hpgl.plt"), fs::path("a/plotter/hpgl-ACTUAL.plt"));
    EXPECT_EQ(actualPath("screen.png"), fs::path("screen-ACTUAL.png"));
    EXPECT_EQ(actualPath("menu.txt"), fs::path("menu-ACTUAL.txt"));
}

TEST_F(Golden, AFailedTextComparisonLeavesTheActualBytesUntilOnePasses)
{
    const fs::path reference = scratch.path / "menu.txt";
    writeFile(reference, "Hauptmen\x81\r\n");
    // The macro passes if the statement produces exactly one non-fatal failure whose message
    // contains the given text, so the helper's failure does not count against this test.
    EXPECT_NONFATAL_FAILURE(expectGoldenFileAt(reference, "Hauptmenue\r\n"), "menu-ACTUAL.txt");
    EXPECT_EQ(readFile(reference), "Hauptmen\x81\r\n");  // the reference is left alone
    EXPECT_EQ(readFile(actualPath(reference)), "Hauptmenue\r\n");

    // This has to follow the failed comparison: its evidence file is still there, and the check
    // below shows that the passing call took it away.
    expectGoldenFileAt(reference, "Hauptmen\x81\r\n");
    EXPECT_FALSE(fs::exists(actualPath(reference)));
}

TEST_F(Golden, AFailedPictureComparisonLeavesTheActualPictureUntilOnePasses)
{
    const fs::path reference = scratch.path / "screen.png";
    ASSERT_TRUE(writePng(reference.string(), twoPixels(255)));
    EXPECT_NONFATAL_FAILURE(expectGoldenImageAt(reference, twoPixels(170)), "screen-ACTUAL.png");
    std::optional<RgbImage> evidence = readPng(actualPath(reference).string());
    ASSERT_TRUE(evidence.has_value());
    // 170 is the value of the picture handed in, not the reference's 255, so a mere copy of the
    // reference would fail here.
    EXPECT_EQ(evidence->rgb, twoPixels(170).rgb);

    expectGoldenImageAt(reference, twoPixels(255));
    EXPECT_FALSE(fs::exists(actualPath(reference)));
}

TEST_F(Golden, APictureOfAnotherSizeLeavesItsEvidenceToo)
{
    const fs::path reference = scratch.path / "screen.png";
    ASSERT_TRUE(writePng(reference.string(), twoPixels(255)));
    RgbImage wider;
    wider.width = 3;
    wider.height = 1;
    wider.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_NONFATAL_FAILURE(expectGoldenImageAt(reference, wider), "the picture is 3x1, the reference 2x1");
    std::optional<RgbImage> evidence = readPng(actualPath(reference).string());
    ASSERT_TRUE(evidence.has_value());
    EXPECT_EQ(evidence->width, 3);
    EXPECT_EQ(evidence->rgb, wider.rgb);
}

TEST_F(Golden, AMissingReferenceIsWrittenAndFailsWithoutEvidence)
{
    const fs::path text = scratch.path / "new" / "plot.plt";
    // The subdirectory `new` has not been made, so the helper must also create the directory above
    // the reference.
    EXPECT_NONFATAL_FAILURE(expectGoldenFileAt(text, "IN ;\r\n"), "new reference written");
    EXPECT_EQ(readFile(text), "IN ;\r\n");
    EXPECT_FALSE(fs::exists(actualPath(text)));

    const fs::path picture = scratch.path / "new" / "screen.png";
    EXPECT_NONFATAL_FAILURE(expectGoldenImageAt(picture, twoPixels(85)), "new reference written");
    std::optional<RgbImage> written = readPng(picture.string());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->rgb, twoPixels(85).rgb);
    EXPECT_FALSE(fs::exists(actualPath(picture)));
}

} // namespace

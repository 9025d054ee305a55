/*
 * Compares a test's output with a stored reference and reports through GoogleTest. The functions
 * that take a relative name resolve it under the source tree and end in the ones that take a full
 * path, where a missing reference is created and fails the test. Otherwise the result decides
 * whether the evidence beside the reference is written or removed, and this happens before the
 * final expectation reports. Text and bytes are compared as a whole, pictures by size first and
 * then by pixel.
 */
#include "support/golden.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>

namespace {

// The evidence of a comparison: the actual output beside the reference when it failed, none
// when it passed (also the evidence of an earlier failure goes).
void keepEvidence(const std::filesystem::path& reference, bool passed, std::string_view actualBytes)
{
    const std::filesystem::path evidence = actualPath(reference);
    if (passed) {
        std::error_code ignored;
        // After a pass there may be no evidence to remove, and the error_code overload keeps a
        // failed removal from throwing into the test.
        std::filesystem::remove(evidence, ignored);
        return;
    }
    writeFile(evidence, actualBytes);
}

void keepImageEvidence(const std::filesystem::path& reference, bool passed, const RgbImage& image)
{
    const std::filesystem::path evidence = actualPath(reference);
    if (passed) {
        std::error_code ignored;
        std::filesystem::remove(evidence, ignored);
        return;
    }
    EXPECT_TRUE(writePng(evidence.string(), image)) << "cannot write " << evidence;
}

} // namespace

std::filesystem::path goldenPath(std::string_view relative)
{
    return std::filesystem::path(BRELUX_SOURCE_DIR) / "tests/golden" / relative;
}

std::filesystem::path actualPath(const std::filesystem::path& reference)
{
    // stem() drops only the last extension, so plot.png becomes plot-ACTUAL.png in the same
    // directory and still opens as a picture.
    std::filesystem::path name = reference.stem();
    name += "-ACTUAL";
    name += reference.extension();
    return reference.parent_path() / name;
}

void expectGoldenFileAt(const std::filesystem::path& reference, std::string_view actual)
{
    if (!std::filesystem::exists(reference)) {
        std::filesystem::create_directories(reference.parent_path());
        writeFile(reference, actual);
        // ADD_FAILURE records the failure without ending the test, so later comparisons in the
        // same test can still write their own missing references in one run.
        ADD_FAILURE() << "new reference written, look at it and run again: " << reference;
        return;
    }
    const std::string golden = readFile(reference);
    const bool passed = golden == actual;
    keepEvidence(reference, passed, actual);
    EXPECT_EQ(golden, actual) << "differs from " << reference << "; the actual output is in "
                              << actualPath(reference);
}

void expectGoldenFile(std::string_view relative, std::string_view actual)
{
    expectGoldenFileAt(goldenPath(relative), actual);
}

void expectGoldenFile(std::string_view relative, const std::vector<uint8_t>& actual)
{
    expectGoldenFile(relative, std::string_view(reinterpret_cast<const char*>(actual.data()), actual.size()));
}

void expectGoldenImageAt(const std::filesystem::path& reference, const RgbImage& image)
{
    if (!std::filesystem::exists(reference)) {
        std::filesystem::create_directories(reference.parent_path());
        EXPECT_TRUE(writePng(reference.string(), image)) << "cannot write " << reference;
        ADD_FAILURE() << "new reference written, look at it and run again: " << reference;
        return;
    }
    std::optional<RgbImage> golden = readPng(reference.string());
    if (!golden) {
        keepImageEvidence(reference, false, image);
        ADD_FAILURE() << "cannot read " << reference;
        return;
    }
    // The pixel loop uses one index for both buffers, so equal sizes must be settled first; with a
    // smaller reference it would read past the end of golden->rgb.
    if (golden->width != image.width || golden->height != image.height || golden->rgb.size() != image.rgb.size()) {
        keepImageEvidence(reference, false, image);
        ADD_FAILURE() << "the picture is " << image.width << "x" << image.height << ", the reference "
                      << golden->width << "x" << golden->height << ": " << reference
                      << "; the actual picture is in " << actualPath(reference);
        return;
    }
    std::size_t differing = 0;
    // Three bytes make a pixel, and a pixel that differs in several channels counts once. The i +
    // 2 bound keeps all three reads inside the buffer.
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (image.rgb[i] != golden->rgb[i] || image.rgb[i + 1] != golden->rgb[i + 1] ||
            image.rgb[i + 2] != golden->rgb[i + 2])
            ++differing;
    keepImageEvidence(reference, differing == 0, image);
    EXPECT_EQ(differing, 0u) << "pixels differ from " << reference << "; the actual picture is in "
                             << actualPath(reference);
}

void expectGoldenImage(std::string_view relative, const RgbImage& image)
{
    expectGoldenImageAt(goldenPath(relative), image);
}

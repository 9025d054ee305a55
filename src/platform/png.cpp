/*
 * Converts RgbImage values to and from PNG through libpng's simplified interface. Both writers
 * first go through describePng, so an image whose buffer does not match its dimensions never
 * reaches the library. Failure is reported by value: false, an empty vector or nullopt.
 */
#include "platform/render.h"

#include <png.h>

#include <cstdio>

namespace {

// The libpng description of an RGB image; false for an image without pixels or of the wrong size.
bool describePng(const RgbImage& image, png_image& png)
{
    // libpng trusts the dimensions when it reads the pixels, so the buffer must match exactly:
    // 640x350 needs 672000 bytes. The cast makes the product run in size_t rather than int.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        return false;
    png = png_image{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return true;
}

} // namespace

bool writePng(const std::string& path, const RgbImage& image)
{
    png_image png{};
    if (!describePng(image, png))
        return false;
    bool written = png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(),
                                           image.width * 3, nullptr) != 0;
    png_image_free(&png);
    if (!written)
        std::remove(path.c_str());  // no half-written picture left behind
    return written;
}

std::vector<uint8_t> encodePng(const RgbImage& image)
{
    std::vector<uint8_t> bytes;
    png_image png{};
    if (!describePng(image, png))
        return bytes;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), image.width * 3, nullptr)) {
        // The second call updates size to the bytes it wrote, which the final resize adopts.
        bytes.resize(size);
        if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), image.width * 3, nullptr))
            bytes.clear();
        else
            bytes.resize(size);
    }
    png_image_free(&png);
    return bytes;
}

std::optional<RgbImage> readPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return std::nullopt;
    // Choosing the format between begin and finish makes libpng convert other colour types to
    // three bytes per pixel, matching the buffer below.
    png.format = PNG_FORMAT_RGB;
    RgbImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
    // Since the result has no alpha channel, transparent pixels are blended onto this background.
    png_color black{0, 0, 0};
    if (!png_image_finish_read(&png, &black, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

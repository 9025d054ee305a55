// Test support: the pixels of the graphics framebuffer, read directly, and of pictures.
#pragma once

#include "platform/framebuffer.h"
#include "platform/render.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

using Pixel = std::pair<int, int>;  // column, row

// The colour number of one pixel (0-based column and row).
inline uint8_t pixelAt(int x, int y) { return framebufferPixels()[y * framebufferWidth + x]; }

// Every pixel that is not colour 0.
inline std::set<Pixel> setPixels()
{
    std::set<Pixel> pixels;
    for (int y = 0; y < framebufferHeight; ++y)
        for (int x = 0; x < framebufferWidth; ++x)
            if (pixelAt(x, y) != 0)
                pixels.insert({x, y});
    return pixels;
}

// How many pixels of a picture differ from its first one (taken as the background).
inline std::size_t inkedPixels(const RgbImage& picture)
{
    std::size_t inked = 0;
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        if (picture.rgb[i] != picture.rgb[0] || picture.rgb[i + 1] != picture.rgb[1] ||
            picture.rgb[i + 2] != picture.rgb[2])
            ++inked;
    return inked;
}

#ifndef TARN_BENCH_RECORDING_PICTURES_H
#define TARN_BENCH_RECORDING_PICTURES_H

// The 1080p camera pictures and the drawn overlay that the recording benchmarks record, as
// custom::AvFrame messages in the formats the decoders and the vision display hand over.

#include <algorithm>
#include <cstdint>
#include <random>

#include <custom/AvFrame.h>

namespace bench_support {

constexpr int kPictureWidth = 1920;
constexpr int kPictureHeight = 1080;

// Flat: the chroma planes one even tint; Noisy: a tint with sensor noise, drawn from the
// same random source after the luma.
enum class Chroma { Flat, Noisy };

// Camera-like detail: a texture that moves with the picture index plus sensor noise, so the
// pictures do not code as flat ramps. Planar YUV 4:2:0.
inline custom::AvFrame CameraPicture(int index, std::mt19937& random, Chroma chroma)
{
    constexpr int width = kPictureWidth;
    constexpr int height = kPictureHeight;
    custom::AvFrame frame;
    frame.width = width;
    frame.height = height;
    frame.format = 0;  // planar YUV 4:2:0, as the decoders republish
    frame.linesize = {width, width / 2, width / 2};
    frame.data.resize(3);
    std::uniform_int_distribution<int> noise(-6, 6);
    auto& luma = frame.data[0].data;
    luma.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int texture = ((x + 3 * index) / 7 + (y + index) / 5) % 2 == 0 ? 70 : 150;
            const int gradient = (x * 40) / width;
            luma[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(std::min(255, std::max(0, texture + gradient + noise(random))));
        }
    }
    for (int plane = 1; plane < 3; ++plane) {
        auto& values = frame.data[plane].data;
        values.resize(static_cast<size_t>(width / 2) * (height / 2));
        const int tint = plane == 1 ? 10 : -10;
        for (auto& value : values) {
            value = static_cast<uint8_t>(chroma == Chroma::Flat ? 128 + tint : 128 + tint + noise(random) / 2);
        }
    }
    return frame;
}

// A drawn overlay: transparent, with opaque boxes and half-transparent labels. BGRA.
inline custom::AvFrame OverlayPicture()
{
    constexpr int width = kPictureWidth;
    constexpr int height = kPictureHeight;
    custom::AvFrame overlay;
    overlay.width = width;
    overlay.height = height;
    overlay.format = 28;  // BGRA
    overlay.linesize = {width * 4};
    overlay.data.resize(1);
    auto& bgra = overlay.data[0].data;
    bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int box = 0; box < 12; ++box) {
        const int left = 100 + box * 140;
        const int top = 200 + (box % 3) * 200;
        for (int y = top; y < top + 160; ++y) {
            for (int x = left; x < left + 110; ++x) {
                const bool edge = y < top + 3 || y >= top + 157 || x < left + 3 || x >= left + 107;
                const bool label = y < top + 24;
                if (!edge && !label) {
                    continue;
                }
                uint8_t* pixel = &bgra[(static_cast<size_t>(y) * width + x) * 4];
                pixel[0] = static_cast<uint8_t>(box * 20);
                pixel[1] = 200;
                pixel[2] = 255;
                pixel[3] = edge ? 255 : 128;
            }
        }
    }
    return overlay;
}

}  // namespace bench_support

#endif

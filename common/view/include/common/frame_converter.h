#ifndef TARN_COMMON_FRAME_CONVERTER_H
#define TARN_COMMON_FRAME_CONVERTER_H

#include <custom/AvFrame.h>

#include "common/module_log.h"

extern "C" {
#include <libavutil/frame.h>
}

class QImage;

namespace tarnview {

// Size and pixel-format changes of pictures, on top of the FFmpeg wrapper layer, for the
// recorders and the capture tool: a camera frame or an overlay, as a custom/AvFrame message
// or an FFmpeg frame, into a frame the caller allocated (the encoder's, an overlay-graph
// input, the capture tool's export frame), or into a QImage for previews. Stateless: a
// nearest-neighbour scaler is made and freed per call, so any number of threads may convert
// at once. Failures are logged under the module its user gives.
class FrameConverter {
public:
    explicit constexpr FrameConverter(ModuleLog log) noexcept : log_(log) {}

    // A BGRA frame of the size with its buffer, or null; the caller frees it.
    static AVFrame* AllocAvFrame(int width, int height);

    // Scales the whole source into the target's planes (target keeps its size and
    // format). False for a null source or target, a scaler that cannot be made, or a
    // conversion the scaler refuses.
    bool ConvertVideoFrame(const AVFrame* source, AVFrame* target) const;
    // The message form. Any node may publish such a message, so its format, size and
    // planes are checked against each other before the scaler reads them.
    bool ConvertVideoFrame(const custom::AvFrame& source, AVFrame* target) const;

    // The picture in its own size as an RGBA8888 image that owns its pixels; the image
    // is replaced only on success.
    bool ConvertDataToQtImage(const custom::AvFrame& source, QImage& image) const;
    bool ConvertDataToQtImage(const AVFrame* source, QImage& image) const;

    // True when the message's planes hold at least the bytes its format, height and
    // line sizes call for.
    static bool IsMessagePictureComplete(const custom::AvFrame& source);

private:
    template <typename Source>
    bool ToQtImage(const Source& source, int width, int height, QImage& image) const;

    ModuleLog log_;
};

} // namespace tarnview

#endif

#ifndef TARNVIEW_TEST_SUPPORT_HEVC_TEST_STREAM_H
#define TARNVIEW_TEST_SUPPORT_HEVC_TEST_STREAM_H

// Small HEVC streams for the decoder, vision and recording tests, encoded with the
// "libx265" encoder of the system's libavcodec (plain FFmpeg calls, not the wrappers
// under test). Packets are Annex-B (start codes; parameter sets in the key frames).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;

namespace tarnview_test {

struct HevcPacket {
    std::vector<uint8_t> data;
    bool keyFrame = false;
    int64_t pts = 0;
};

struct HevcTestStream {
    int width = 0;
    int height = 0;
    std::vector<HevcPacket> packets;  // in decoding order

    // All packets back to back, as a raw ".h265" file holds them.
    std::vector<uint8_t> Concatenated() const;
    bool WriteToFile(const std::string& path) const;
};

struct HevcTestStreamOptions {
    int width = 64;
    int height = 64;
    int frames = 5;
    int gopSize = 0;         // frames between key frames; 0: only the first is one
    int frameRate = 30;
    // B-frames between reference frames (0: none). With B-frames the packets leave
    // the encoder out of display order; HevcPacket::pts is the frame index.
    int bFrames = 0;
};

// The luma value of the synthetic picture at (x, y) of frame `index`: a diagonal ramp
// moving one step per frame. Chroma is a flat 128. A decoded frame comes close to it.
uint8_t SyntheticLuma(int x, int y, int index);

// The frame index in [0, candidates) whose synthetic luma is closest to the given
// luma plane (least mean absolute difference, written to `meanDifference` when given).
// The ramp repeats every 50 frames, so candidates beyond 50 are ambiguous.
int MatchSyntheticFrame(const uint8_t* luma, int linesize, int width, int height, int candidates,
                        double* meanDifference = nullptr);

// Encodes options.frames synthetic yuv420p frames. False with a message in `error`
// when libx265 is missing or fails.
bool EncodeHevcTestStream(const HevcTestStreamOptions& options, HevcTestStream& stream,
                          std::string* error = nullptr);

// Encodes a `width` x `height` stream of `frames` synthetic pictures and decodes it with
// plain libavcodec. After each packet and after the end of the stream, `receive` is called
// with the decoder until it returns false: it takes one picture a call (avcodec_receive_frame)
// and returns false when there was none. False, with a message in `error` and nothing
// decoded, when the stream could not be encoded.
bool DecodeHevcTestStream(int width, int height, int frames, const std::function<bool(AVCodecContext*)>& receive,
                          std::string* error = nullptr);

}  // namespace tarnview_test

#endif

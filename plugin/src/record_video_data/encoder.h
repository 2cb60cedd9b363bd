#ifndef TARNVIEW_RECORD_VIDEO_DATA_ENCODER_H
#define TARNVIEW_RECORD_VIDEO_DATA_ENCODER_H

#include <cstdint>
#include <string>

#include <custom/AvFrame.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tarnview {

// Writes one video file: pictures in, one at a time, brought to the encoder's size and
// pixel format, encoded and interleaved into the container the file name's extension
// selects. Set-up steps return 1 or -2 (a failing step has released everything and
// logged its one line); per-frame steps return 0 or -1 and leave the encoder open.
// Driven by one thread at a time: Initialize, InitWriteHeader, Encode per picture,
// Finished. Presentation times count picture times of 1/30 s, whatever their arrival:
// one per picture, plus those SkipPictures leaves empty.
class Encoder {
public:
    Encoder() = default;
    virtual ~Encoder();

    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    int Initialize(const std::string& fileName, int width, int height);
    int InitWriteHeader();
    bool Encode(const custom::AvFrame& picture);
    bool Encode(const AVFrame* picture);
    // Leaves `count` picture times empty before the next picture: ticks that had no
    // picture keep their place in the timeline.
    void SkipPictures(int count) { nextPts += count > 0 ? count : 0; }
    // Drains what the codec still holds, writes the trailer (when open) and releases.
    void Finished();
    bool GetIsInitialized() const { return isInitialized; }
    virtual void Release();

    // The bit rate for a picture size: three steps by pixel count.
    static int64_t BitRateFor(int width, int height);

protected:
    virtual int FindEncodeCtx() = 0;
    virtual int SetPixelFormat() = 0;
    virtual int SetFrameFormat(AVFrame* frame) = 0;
    virtual int InitializeHwDevice(AVCodecContext* codecContext) = 0;
    virtual int WriteFrame(AVFrame* frame);

    int InitializeStructure();
    int InitializeFormatCtx();
    int InitializeStream();
    int InitializeEncodeCtx();
    int SetEncodeCtx();
    int OpenAndWriteHeader();
    int Open();
    AVFrame* AllocOutputFrame(const AVCodecContext* context);
    int WriteStreamHeader();
    bool EncodingAvFrame();
    // Hands one frame (or null: end of stream) to the codec and writes every packet
    // that comes out; 0 or -1.
    int SendAndWrite(const AVFrame* frame);

    AVStream* stream = nullptr;              // owned by formatContext
    AVCodecContext* codecContext = nullptr;  // owned
    AVFrame* frame = nullptr;                // owned; the encoder's picture buffer
    AVPacket* packet = nullptr;              // owned; reused for every packet
    int64_t nextPts = 0;
    AVFormatContext* formatContext = nullptr;  // owned
    const AVOutputFormat* outputFormat = nullptr;
    const AVCodec* codec = nullptr;
    AVRational timeBase{1, 30};
    int width = 0;
    int height = 0;
    bool isInitialized = false;
    std::string fileName;
};

} // namespace tarnview

#endif

#ifndef TARNVIEW_QBX_VISION_DECODE_DECODER_H
#define TARNVIEW_QBX_VISION_DECODE_DECODER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <custom/Video.h>

#include "qbx_vision/decode/custom_av_frame_data.h"
#include "qbx_vision/pipeline/texture_data.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
}

namespace tarnview {

// An HEVC decoder: one custom/Video message in, at most one picture out, written
// into the AVFrame of the caller's YuvTextureData.
//
// Set-up steps return 1 (success) or -2 (failure); Decode returns 0 (a picture),
// 2 (none yet) or -1 (failure, logged). A failed step releases the codec context,
// parser, packet and spare frame before it logs.
//
// Thread contract: one thread drives a decoder at a time; the owner serialises the
// assignment of the public fields and Decode with a lock of its own.
class Decoder {
public:
    Decoder();
    virtual ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    virtual int Initialize();
    virtual int Decode(const boost::shared_ptr<custom::Video>& message, std::shared_ptr<YuvTextureData> texture);
    virtual bool GetIsInitialized() const;

    std::string GetErrorMessage(int code) const;

    // The republishing record; set by the owner before each Decode, may stay empty.
    std::shared_ptr<CustomAvFrameData> customAvFrameData;
    // The pts given to the next packet; libavcodec carries it to the picture made from
    // that packet (the picture's AVFrame pts), so the owner can tell which packet a
    // picture belongs to even when pictures leave out of packet order.
    int64_t packetPts = AV_NOPTS_VALUE;

protected:
    virtual int InitializeCore() = 0;
    virtual int InitializeStorage();
    virtual int AvcodecDecoding(const boost::shared_ptr<custom::Video>& message,
                                std::shared_ptr<YuvTextureData> texture);
    virtual int CopyFrameToMemory(std::shared_ptr<YuvTextureData> texture) = 0;
    virtual AVFrame* GetFrameInDecoder(std::shared_ptr<YuvTextureData> texture) const = 0;
    virtual int InitializeStructure();
    virtual int InitializeParser();
    virtual int Open();

    void Release();
    int InitializeHevcDecoder();
    int InitializeHevcDecoderContext();

    const AVCodec* codec = nullptr;
    AVCodecContext* codecContext = nullptr;
    AVCodecParserContext* parserContext = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVDictionary* options = nullptr;
    bool isInitialized = false;
    std::string defaultErrorName = "UNKNOWN";
    std::map<int, std::string> errorNames;
};

// libavcodec's HEVC decoder on the CPU, decoding straight into the texture's frame.
class SoftwareDecoder : public Decoder {
public:
    SoftwareDecoder() = default;
    ~SoftwareDecoder() override = default;

protected:
    int InitializeCore() override;
    int CopyFrameToMemory(std::shared_ptr<YuvTextureData> texture) override;
    AVFrame* GetFrameInDecoder(std::shared_ptr<YuvTextureData> texture) const override;

    int threadCount = 4;
};

// Decoders whose pictures come back on a hardware surface and are copied once into
// the texture's frame.
class HardwareDecoder : public Decoder {
public:
    HardwareDecoder() = default;
    ~HardwareDecoder() override;

protected:
    int InitializeStorage() override;
    int CopyFrameToMemory(std::shared_ptr<YuvTextureData> texture) override;
    AVFrame* GetFrameInDecoder(std::shared_ptr<YuvTextureData> texture) const override;
    virtual AVPixelFormat GetHardwarePixelFormat() const;

    AVFrame* hardwareFrame = nullptr;
};

// Intel Quick Sync Video ("hevc_qsv").
class QsvDecoder : public HardwareDecoder {
public:
    QsvDecoder() = default;
    ~QsvDecoder() override;

    // libavcodec's get_format callback: a frames context of QSV surfaces on the device
    // that the context's opaque pointer leads to.
    static AVPixelFormat GetQsvHardwareFormat(AVCodecContext* context, const AVPixelFormat* formats);

protected:
    int InitializeCore() override;
    AVPixelFormat GetHardwarePixelFormat() const override;

    AVBufferRef* hwDeviceContext = nullptr;
};

// libavcodec's HEVC decoder on a CUDA device.
class NvDecoder : public HardwareDecoder {
public:
    NvDecoder() = default;
    ~NvDecoder() override;

    // libavcodec's get_format callback: the offered format equal to nvDecoderFormat.
    static AVPixelFormat GetHardwareFormatForDecoderContext(AVCodecContext* context, const AVPixelFormat* formats);

protected:
    int InitializeCore() override;
    AVPixelFormat GetHardwarePixelFormat() const override;
    bool HasFoundSuitableHwConfig(const AVCodecHWConfig* config) const;

    AVHWDeviceType hwDeviceType = AV_HWDEVICE_TYPE_CUDA;
    AVBufferRef* hwDeviceContext = nullptr;
    // Process-wide: written at every NVIDIA set-up, read by get_format on decoding
    // threads of other decoders.
    static std::atomic<AVPixelFormat> nvDecoderFormat;
};

} // namespace tarnview

#endif

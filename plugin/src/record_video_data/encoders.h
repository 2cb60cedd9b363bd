#ifndef TARNVIEW_RECORD_VIDEO_DATA_ENCODERS_H
#define TARNVIEW_RECORD_VIDEO_DATA_ENCODERS_H

#include "record_video_data/encoder.h"

namespace tarnview {

// Encodes on the processor with the output container's default video codec (libx264
// for MP4 in Debian's FFmpeg), planar YUV 4:2:0 pictures.
class SoftwareEncoder : public Encoder {
protected:
    int FindEncodeCtx() override;
    int SetPixelFormat() override;
    int SetFrameFormat(AVFrame* frame) override;
    int InitializeHwDevice(AVCodecContext* codecContext) override;
};

// An encoder whose pictures are uploaded to a device surface before encoding. The
// device and a pool of surfaces are made once per file; a surface per picture.
class HardwareEncoder : public Encoder {
public:
    ~HardwareEncoder() override;
    void Release() override;

protected:
    int FindEncodeCtx() override { return 1; }
    int SetPixelFormat() override { return 1; }
    int SetFrameFormat(AVFrame* frame) override;
    int InitializeHwDevice(AVCodecContext* codecContext) override;
    int WriteFrame(AVFrame* picture) override;

    virtual int CreateHwDevice() = 0;
    // The software format in which pictures are uploaded.
    virtual AVPixelFormat GetPixelFormat() const = 0;

    int SetHwFrameContext(AVCodecContext* codecContext);
    int CopyFrameToHwDevice(AVFrame* picture);
    void ClearFrame();

    AVBufferRef* hardwareDevice = nullptr;  // owned
    AVFrame* hardwareFrame = nullptr;       // owned; exists during one WriteFrame only
};

// HEVC on an Intel Quick Sync Video device, fed 10-bit 4:2:0 (P010LE) pictures.
class QsvEncoder : public HardwareEncoder {
public:
    ~QsvEncoder() override;

protected:
    int FindEncodeCtx() override;
    int SetPixelFormat() override;
    int CreateHwDevice() override;
    AVPixelFormat GetPixelFormat() const override { return AV_PIX_FMT_P010LE; }
};

// HEVC on an NVIDIA CUDA device, fed planar YUV 4:2:0 pictures.
class NvEncoder : public HardwareEncoder {
public:
    ~NvEncoder() override;
    // Builds an 854 x 480 MP4 structure with the CUDA device and frame pool and
    // releases it again; no file is created. True when that worked.
    bool IsEncoderSupported();

protected:
    int FindEncodeCtx() override;
    int SetPixelFormat() override;
    int CreateHwDevice() override;
    AVPixelFormat GetPixelFormat() const override { return AV_PIX_FMT_YUV420P; }
};

} // namespace tarnview

#endif

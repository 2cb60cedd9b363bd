#ifndef TARN_COMMON_FFMPEG_WRAPPER_H
#define TARN_COMMON_FFMPEG_WRAPPER_H

// The plug-in library's one gateway into FFmpeg 5 (libavcodec 59, libavformat 59,
// libavutil 57, libavfilter 8, libswscale 6). Each wrapper takes the arguments of the
// FFmpeg function it is named after, calls it once and returns its result unchanged:
// no checks, defaults, logging or state of its own. Errors (negative AVERROR codes),
// null results, ownership and reference counting are FFmpeg's, and the callers check
// and log them. The functions have C linkage and are exported by libtarnview.

#include <stdint.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#define TARN_FFMPEG_EXPORT __attribute__((visibility("default")))

extern "C" {

// ---- libavcodec: parser ----
TARN_FFMPEG_EXPORT AVCodecParserContext* ExternAvParserInit(int codecId);
TARN_FFMPEG_EXPORT int ExternAvParserParse2(AVCodecParserContext* s, AVCodecContext* avctx, uint8_t** poutbuf,
                                            int* poutbufSize, const uint8_t* buf, int bufSize, int64_t pts,
                                            int64_t dts, int64_t pos);
TARN_FFMPEG_EXPORT void ExternAvParserClose(AVCodecParserContext* s);

// ---- libavcodec: codecs and contexts ----
TARN_FFMPEG_EXPORT const AVCodec* ExternAvcodecFindDecoder(enum AVCodecID id);
TARN_FFMPEG_EXPORT const AVCodec* ExternAvCodecFindDecoderByName(const char* name);
TARN_FFMPEG_EXPORT const AVCodecHWConfig* ExternAvcodecGetHwConfig(const AVCodec* codec, int index);
TARN_FFMPEG_EXPORT AVCodecContext* ExternAvcodecAllocContext3(const AVCodec* codec);
TARN_FFMPEG_EXPORT int ExternAvcodecOpen2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options);
TARN_FFMPEG_EXPORT void ExternAvcodecFreeContext(AVCodecContext** avctx);
TARN_FFMPEG_EXPORT int ExternAvcodecSendPacket(AVCodecContext* avctx, const AVPacket* avpkt);
TARN_FFMPEG_EXPORT int ExternAvcodecReceiveFrame(AVCodecContext* avctx, AVFrame* frame);
TARN_FFMPEG_EXPORT const AVCodec* ExternAvcodecFindEncoder(enum AVCodecID id);
TARN_FFMPEG_EXPORT const AVCodec* ExternAvcodecFindEncoderByName(const char* name);
TARN_FFMPEG_EXPORT int ExternAvcodecParametersFromContext(AVCodecParameters* par, const AVCodecContext* codec);
TARN_FFMPEG_EXPORT int ExternAvcodecSendFrame(AVCodecContext* avctx, const AVFrame* frame);
TARN_FFMPEG_EXPORT int ExternAvcodecReceivePacket(AVCodecContext* avctx, AVPacket* avpkt);

// ---- libavcodec: packets ----
TARN_FFMPEG_EXPORT AVPacket* ExternAvPacketAlloc(void);
TARN_FFMPEG_EXPORT void ExternAvPacketFree(AVPacket** pkt);
TARN_FFMPEG_EXPORT void ExternAvPacketUnref(AVPacket* pkt);
TARN_FFMPEG_EXPORT void ExternAvPacketRescaleTs(AVPacket* pkt, AVRational tbSrc, AVRational tbDst);

// ---- libavutil: frames and buffers ----
TARN_FFMPEG_EXPORT AVFrame* ExternAvFrameAlloc(void);
TARN_FFMPEG_EXPORT void ExternAvFrameFree(AVFrame** frame);
TARN_FFMPEG_EXPORT int ExternAvFrameGetBuffer(AVFrame* frame, int align);
TARN_FFMPEG_EXPORT void ExternAvFrameUnref(AVFrame* frame);
TARN_FFMPEG_EXPORT int ExternAvFrameCopy(AVFrame* dst, const AVFrame* src);
TARN_FFMPEG_EXPORT void ExternAvFrameMoveRef(AVFrame* dst, AVFrame* src);
TARN_FFMPEG_EXPORT AVBufferRef* ExternAvBufferRef(const AVBufferRef* buf);
TARN_FFMPEG_EXPORT void ExternAvBufferUnref(AVBufferRef** buf);

// ---- libavutil: hardware contexts ----
TARN_FFMPEG_EXPORT int ExternAvHwdeviceCtxCreate(AVBufferRef** deviceCtx, enum AVHWDeviceType type,
                                                 const char* device, AVDictionary* opts, int flags);
TARN_FFMPEG_EXPORT AVBufferRef* ExternAvHwframeCtxAlloc(AVBufferRef* deviceCtx);
TARN_FFMPEG_EXPORT int ExternAvHwframeCtxInit(AVBufferRef* ref);
TARN_FFMPEG_EXPORT int ExternAvHwframeGetBuffer(AVBufferRef* hwframeCtx, AVFrame* frame, int flags);
TARN_FFMPEG_EXPORT int ExternAvHwframeTransferData(AVFrame* dst, const AVFrame* src, int flags);
TARN_FFMPEG_EXPORT int ExternAvHwframeTransferGetFormats(AVBufferRef* hwframeCtx,
                                                         enum AVHWFrameTransferDirection dir,
                                                         enum AVPixelFormat** formats, int flags);

// ---- libavutil: dictionaries, log, memory, options ----
TARN_FFMPEG_EXPORT int ExternAvDictSet(AVDictionary** pm, const char* key, const char* value, int flags);
TARN_FFMPEG_EXPORT void ExternAvLogSetLevel(int level);
TARN_FFMPEG_EXPORT char* ExternAvStrdup(const char* s);
// av_opt_set_int_list as a function: `list` is an array of 32-bit integers ended by an
// element equal to `term` (compared at 32-bit width); the option receives the elements
// before it. Returns av_opt_set_bin's result, or AVERROR(EINVAL) for an over-long list.
TARN_FFMPEG_EXPORT int ExternAvOptSetIntList(void* obj, const char* name, const int* list, uint64_t term,
                                             int searchFlags);

// ---- libswscale ----
TARN_FFMPEG_EXPORT struct SwsContext* ExternSwsGetContext(int srcW, int srcH, enum AVPixelFormat srcFormat,
                                                          int dstW, int dstH, enum AVPixelFormat dstFormat,
                                                          int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                                                          const double* param);
// Returns `context` itself when it was made for the same sizes, formats, flags and
// parameters; otherwise frees it and returns a new context (null when none can be made).
TARN_FFMPEG_EXPORT struct SwsContext* ExternSwsGetCachedContext(struct SwsContext* context, int srcW, int srcH,
                                                                enum AVPixelFormat srcFormat, int dstW, int dstH,
                                                                enum AVPixelFormat dstFormat, int flags,
                                                                SwsFilter* srcFilter, SwsFilter* dstFilter,
                                                                const double* param);
TARN_FFMPEG_EXPORT int ExternSwsScale(struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[],
                                      int srcSliceY, int srcSliceH, uint8_t* const dst[], const int dstStride[]);
TARN_FFMPEG_EXPORT void ExternSwsFreeContext(struct SwsContext* swsContext);

// ---- libavformat ----
TARN_FFMPEG_EXPORT int ExternAvformatAllocOutputContext2(AVFormatContext** ctx, const AVOutputFormat* oformat,
                                                         const char* formatName, const char* filename);
TARN_FFMPEG_EXPORT AVStream* ExternAvformatNewStream(AVFormatContext* s, const AVCodec* c);
TARN_FFMPEG_EXPORT int ExternAvioOpen(AVIOContext** s, const char* url, int flags);
TARN_FFMPEG_EXPORT int ExternAvformatWriteHeader(AVFormatContext* s, AVDictionary** options);
TARN_FFMPEG_EXPORT int ExternAvInterleavedWriteFrame(AVFormatContext* s, AVPacket* pkt);
TARN_FFMPEG_EXPORT int ExternAvWriteTrailer(AVFormatContext* s);
TARN_FFMPEG_EXPORT int ExternAvioClosep(AVIOContext** s);
TARN_FFMPEG_EXPORT void ExternAvformatFreeContext(AVFormatContext* s);

// ---- libavfilter ----
TARN_FFMPEG_EXPORT const AVFilter* ExternAvfilterGetByName(const char* name);
TARN_FFMPEG_EXPORT AVFilterGraph* ExternAvfilterGraphAlloc(void);
TARN_FFMPEG_EXPORT int ExternAvfilterGraphCreateFilter(AVFilterContext** filtCtx, const AVFilter* filt,
                                                       const char* name, const char* args, void* opaque,
                                                       AVFilterGraph* graphCtx);
TARN_FFMPEG_EXPORT AVFilterInOut* ExternAvfilterInoutAlloc(void);
TARN_FFMPEG_EXPORT void ExternAvfilterInoutFree(AVFilterInOut** inout);
TARN_FFMPEG_EXPORT int ExternAvfilterGraphParsePtr(AVFilterGraph* graph, const char* filters, AVFilterInOut** inputs,
                                                   AVFilterInOut** outputs, void* logCtx);
TARN_FFMPEG_EXPORT int ExternAvfilterGraphConfig(AVFilterGraph* graphctx, void* logCtx);
TARN_FFMPEG_EXPORT int ExternAvBuffersrcAddFrameFlags(AVFilterContext* bufferSrc, AVFrame* frame, int flags);
TARN_FFMPEG_EXPORT int ExternAvBuffersinkGetFrame(AVFilterContext* ctx, AVFrame* frame);
TARN_FFMPEG_EXPORT void ExternAvfilterGraphFree(AVFilterGraph** graph);

}  // extern "C"

#endif

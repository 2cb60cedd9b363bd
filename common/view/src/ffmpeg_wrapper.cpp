/*
 * Gives C linkage to a set of FFmpeg entry points from libavcodec, libavformat, libavfilter,
 * libavutil and libswscale. Each function passes its arguments straight through and returns the
 * library result unchanged, negative AVERROR codes included. The one exception is
 * ExternAvOptSetIntList, which first measures a terminated list. Callers depend on FFmpeg's usual
 * rules: contexts are allocated, opened and used, and then freed through the matching Free or
 * Unref call.
 */
#include "common/ffmpeg_wrapper.h"

#include <cerrno>
#include <climits>

extern "C" {

AVCodecParserContext* ExternAvParserInit(int codecId)
{
    return av_parser_init(codecId);
}

// Returns the number of input bytes consumed. When *poutbufSize comes back 0, no complete packet
// is ready yet and more input must be fed.
int ExternAvParserParse2(AVCodecParserContext* s, AVCodecContext* avctx, uint8_t** poutbuf, int* poutbufSize,
                         const uint8_t* buf, int bufSize, int64_t pts, int64_t dts, int64_t pos)
{
    return av_parser_parse2(s, avctx, poutbuf, poutbufSize, buf, bufSize, pts, dts, pos);
}

void ExternAvParserClose(AVCodecParserContext* s)
{
    av_parser_close(s);
}

const AVCodec* ExternAvcodecFindDecoder(enum AVCodecID id)
{
    return avcodec_find_decoder(id);
}

const AVCodec* ExternAvCodecFindDecoderByName(const char* name)
{
    return avcodec_find_decoder_by_name(name);
}

// Callers walk index upward from 0; a null result marks the end of the codec's hardware
// configurations.
const AVCodecHWConfig* ExternAvcodecGetHwConfig(const AVCodec* codec, int index)
{
    return avcodec_get_hw_config(codec, index);
}

AVCodecContext* ExternAvcodecAllocContext3(const AVCodec* codec)
{
    return avcodec_alloc_context3(codec);
}

int ExternAvcodecOpen2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options)
{
    return avcodec_open2(avctx, codec, options);
}

// Frees the context and sets *avctx to null, so a second call is harmless.
void ExternAvcodecFreeContext(AVCodecContext** avctx)
{
    avcodec_free_context(avctx);
}

// Part of the send/receive decode loop. A null packet starts a flush, and AVERROR(EAGAIN) means
// frames must be received before more can be sent.
int ExternAvcodecSendPacket(AVCodecContext* avctx, const AVPacket* avpkt)
{
    return avcodec_send_packet(avctx, avpkt);
}

// AVERROR(EAGAIN) asks for more input, and AVERROR_EOF follows once a flush has drained every
// frame.
int ExternAvcodecReceiveFrame(AVCodecContext* avctx, AVFrame* frame)
{
    return avcodec_receive_frame(avctx, frame);
}

const AVCodec* ExternAvcodecFindEncoder(enum AVCodecID id)
{
    return avcodec_find_encoder(id);
}

const AVCodec* ExternAvcodecFindEncoderByName(const char* name)
{
    return avcodec_find_encoder_by_name(name);
}

int ExternAvcodecParametersFromContext(AVCodecParameters* par, const AVCodecContext* codec)
{
    return avcodec_parameters_from_context(par, codec);
}

// Encoder side of the same loop; a null frame flushes the encoder.
int ExternAvcodecSendFrame(AVCodecContext* avctx, const AVFrame* frame)
{
    return avcodec_send_frame(avctx, frame);
}

int ExternAvcodecReceivePacket(AVCodecContext* avctx, AVPacket* avpkt)
{
    return avcodec_receive_packet(avctx, avpkt);
}

AVPacket* ExternAvPacketAlloc(void)
{
    return av_packet_alloc();
}

// Frees the packet along with its data and leaves *pkt null.
void ExternAvPacketFree(AVPacket** pkt)
{
    av_packet_free(pkt);
}

void ExternAvPacketUnref(AVPacket* pkt)
{
    av_packet_unref(pkt);
}

// Converts pts, dts and duration from the codec time base to the stream time base before muxing.
void ExternAvPacketRescaleTs(AVPacket* pkt, AVRational tbSrc, AVRational tbDst)
{
    av_packet_rescale_ts(pkt, tbSrc, tbDst);
}

AVFrame* ExternAvFrameAlloc(void)
{
    return av_frame_alloc();
}

// Drops the frame's buffers, frees it, and nulls *frame.
void ExternAvFrameFree(AVFrame** frame)
{
    av_frame_free(frame);
}

// Uses the format, width and height already set on the frame; an align of 0 lets FFmpeg choose the
// alignment for the CPU.
int ExternAvFrameGetBuffer(AVFrame* frame, int align)
{
    return av_frame_get_buffer(frame, align);
}

void ExternAvFrameUnref(AVFrame* frame)
{
    av_frame_unref(frame);
}

int ExternAvFrameCopy(AVFrame* dst, const AVFrame* src)
{
    return av_frame_copy(dst, src);
}

// dst must hold no references beforehand; src is reset to a blank frame.
void ExternAvFrameMoveRef(AVFrame* dst, AVFrame* src)
{
    av_frame_move_ref(dst, src);
}

AVBufferRef* ExternAvBufferRef(const AVBufferRef* buf)
{
    return av_buffer_ref(buf);
}

// Drops one reference and nulls *buf; the data is freed with the last reference.
void ExternAvBufferUnref(AVBufferRef** buf)
{
    av_buffer_unref(buf);
}

int ExternAvHwdeviceCtxCreate(AVBufferRef** deviceCtx, enum AVHWDeviceType type, const char* device,
                              AVDictionary* opts, int flags)
{
    return av_hwdevice_ctx_create(deviceCtx, type, device, opts, flags);
}

AVBufferRef* ExternAvHwframeCtxAlloc(AVBufferRef* deviceCtx)
{
    return av_hwframe_ctx_alloc(deviceCtx);
}

int ExternAvHwframeCtxInit(AVBufferRef* ref)
{
    return av_hwframe_ctx_init(ref);
}

int ExternAvHwframeGetBuffer(AVBufferRef* hwframeCtx, AVFrame* frame, int flags)
{
    return av_hwframe_get_buffer(hwframeCtx, frame, flags);
}

// Copies pixels between a hardware frame and a frame in system memory. The direction is set by
// which of the two frames is the hardware one.
int ExternAvHwframeTransferData(AVFrame* dst, const AVFrame* src, int flags)
{
    return av_hwframe_transfer_data(dst, src, flags);
}

int ExternAvHwframeTransferGetFormats(AVBufferRef* hwframeCtx, enum AVHWFrameTransferDirection dir,
                                      enum AVPixelFormat** formats, int flags)
{
    return av_hwframe_transfer_get_formats(hwframeCtx, dir, formats, flags);
}

// Creates the dictionary when *pm is null.
int ExternAvDictSet(AVDictionary** pm, const char* key, const char* value, int flags)
{
    return av_dict_set(pm, key, value, flags);
}

void ExternAvLogSetLevel(int level)
{
    av_log_set_level(level);
}

// The copy belongs to the caller and is released with FFmpeg's free functions.
char* ExternAvStrdup(const char* s)
{
    return av_strdup(s);
}

int ExternAvOptSetIntList(void* obj, const char* name, const int* list, uint64_t term, int searchFlags)
{
    // Counts the elements before the terminator; the terminator itself is not passed on. Example:
    // ints {3, 8, 0} with a terminator of 0 give a count of 2, so 2 * sizeof(int) bytes are
    // stored.
    const unsigned count = av_int_list_length_for_size(sizeof(*list), list, term);
    // av_opt_set_bin takes an int byte count, so any list whose size in bytes would not fit in an
    // int is refused before the multiplication is narrowed.
    if (count > INT_MAX / sizeof(*list)) {
        return AVERROR(EINVAL);
    }
    return av_opt_set_bin(obj, name, reinterpret_cast<const uint8_t*>(list),
                          static_cast<int>(count * sizeof(*list)), searchFlags);
}

struct SwsContext* ExternSwsGetContext(int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                                       enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                                       SwsFilter* dstFilter, const double* param)
{
    return sws_getContext(srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}

// Returns context unchanged when all the parameters match it. Otherwise it frees context and
// returns a new one.
struct SwsContext* ExternSwsGetCachedContext(struct SwsContext* context, int srcW, int srcH,
                                             enum AVPixelFormat srcFormat, int dstW, int dstH,
                                             enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                                             SwsFilter* dstFilter, const double* param)
{
    return sws_getCachedContext(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter,
                                param);
}

// Returns the height of the output slice written.
int ExternSwsScale(struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
                   int srcSliceH, uint8_t* const dst[], const int dstStride[])
{
    return sws_scale(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

// A null context is ignored.
void ExternSwsFreeContext(struct SwsContext* swsContext)
{
    sws_freeContext(swsContext);
}

int ExternAvformatAllocOutputContext2(AVFormatContext** ctx, const AVOutputFormat* oformat, const char* formatName,
                                      const char* filename)
{
    return avformat_alloc_output_context2(ctx, oformat, formatName, filename);
}

AVStream* ExternAvformatNewStream(AVFormatContext* s, const AVCodec* c)
{
    return avformat_new_stream(s, c);
}

int ExternAvioOpen(AVIOContext** s, const char* url, int flags)
{
    return avio_open(s, url, flags);
}

int ExternAvformatWriteHeader(AVFormatContext* s, AVDictionary** options)
{
    return avformat_write_header(s, options);
}

// Takes over the packet's data and leaves pkt blank, whether or not the write succeeds.
int ExternAvInterleavedWriteFrame(AVFormatContext* s, AVPacket* pkt)
{
    return av_interleaved_write_frame(s, pkt);
}

int ExternAvWriteTrailer(AVFormatContext* s)
{
    return av_write_trailer(s);
}

// Closes the output file and nulls *s. avformat_free_context does not do this for a muxer, so it
// must be called first.
int ExternAvioClosep(AVIOContext** s)
{
    return avio_closep(s);
}

void ExternAvformatFreeContext(AVFormatContext* s)
{
    avformat_free_context(s);
}

const AVFilter* ExternAvfilterGetByName(const char* name)
{
    return avfilter_get_by_name(name);
}

AVFilterGraph* ExternAvfilterGraphAlloc(void)
{
    return avfilter_graph_alloc();
}

int ExternAvfilterGraphCreateFilter(AVFilterContext** filtCtx, const AVFilter* filt, const char* name,
                                    const char* args, void* opaque, AVFilterGraph* graphCtx)
{
    return avfilter_graph_create_filter(filtCtx, filt, name, args, opaque, graphCtx);
}

AVFilterInOut* ExternAvfilterInoutAlloc(void)
{
    return avfilter_inout_alloc();
}

void ExternAvfilterInoutFree(AVFilterInOut** inout)
{
    avfilter_inout_free(inout);
}

// On return, inputs and outputs hold the pads that are still unlinked; the caller frees them with
// ExternAvfilterInoutFree.
int ExternAvfilterGraphParsePtr(AVFilterGraph* graph, const char* filters, AVFilterInOut** inputs,
                                AVFilterInOut** outputs, void* logCtx)
{
    return avfilter_graph_parse_ptr(graph, filters, inputs, outputs, logCtx);
}

int ExternAvfilterGraphConfig(AVFilterGraph* graphctx, void* logCtx)
{
    return avfilter_graph_config(graphctx, logCtx);
}

int ExternAvBuffersrcAddFrameFlags(AVFilterContext* bufferSrc, AVFrame* frame, int flags)
{
    return av_buffersrc_add_frame_flags(bufferSrc, frame, flags);
}

// AVERROR(EAGAIN) means the graph needs more input before it can produce a frame.
int ExternAvBuffersinkGetFrame(AVFilterContext* ctx, AVFrame* frame)
{
    return av_buffersink_get_frame(ctx, frame);
}

void ExternAvfilterGraphFree(AVFilterGraph** graph)
{
    avfilter_graph_free(graph);
}

}  // extern "C"

// The FFmpeg wrappers on a real HEVC stream made with Debian's libx265.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ffmpeg_wrapper.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// Builds a small HEVC stream for the decoder tests. A failed encode is checked with EXPECT and not
// ASSERT because gtest's ASSERT macros only compile in void functions, so callers check the
// packets themselves.
tarnview_test::HevcTestStream MakeStream(int frames, int width = 64, int height = 48)
{
    tarnview_test::HevcTestStreamOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    tarnview_test::HevcTestStream stream;
    std::string error;
    EXPECT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;
    return stream;
}

// The test streams that the decoder tests build on: Annex-B packets, one per frame,
// parameter sets (VPS, NAL type 32) in every key frame.
TEST(HevcTestStream, AnnexBPacketsWithKeyFramesAtTheGopSize)
{
    tarnview_test::HevcTestStreamOptions options;
    options.frames = 7;
    // With a GOP of 3 over 7 frames, key frames fall on packets 0, 3 and 6, which is the i % 3 ==
    // 0 check below.
    options.gopSize = 3;
    tarnview_test::HevcTestStream stream;
    std::string error;
    ASSERT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;
    ASSERT_EQ(stream.packets.size(), 7u);
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
        const std::vector<uint8_t>& data = stream.packets[i].data;
        ASSERT_GT(data.size(), 5u);
        // Annex-B allows either a three- or a four-byte start code, so both are accepted.
        const bool startCode = (data[0] == 0 && data[1] == 0 && data[2] == 1) ||
                               (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
        EXPECT_TRUE(startCode) << i;
        EXPECT_EQ(stream.packets[i].keyFrame, i % 3 == 0) << i;
        EXPECT_EQ(stream.packets[i].pts, static_cast<int64_t>(i));
        // The NAL header starts right after the start code, and bits 1 to 6 of its first byte hold
        // the NAL unit type.
        const std::size_t header = data[2] == 1 ? 3 : 4;
        if (stream.packets[i].keyFrame) {
            EXPECT_EQ((data[header] >> 1) & 0x3f, 32) << "key frame " << i << " starts with its VPS";
        }
    }
    const std::string path = tarnview_test::OutputPath("stream.h265").toStdString();
    ASSERT_TRUE(stream.WriteToFile(path));
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg the file size, which must equal all the packets laid back to
    // back with nothing added.
    EXPECT_EQ(static_cast<std::size_t>(file.tellg()), stream.Concatenated().size());
}

TEST(FfmpegWrappers, LookupsReturnFfmpegsResultsNullIncluded)
{
    // Each wrapper is compared with the direct FFmpeg call. Results that depend on the build, such
    // as hevc_qsv or hevc_nvenc being absent, still compare equal when both sides are null.
    EXPECT_EQ(ExternAvcodecFindDecoder(AV_CODEC_ID_HEVC), avcodec_find_decoder(AV_CODEC_ID_HEVC));
    EXPECT_NE(ExternAvcodecFindDecoder(AV_CODEC_ID_HEVC), nullptr);
    EXPECT_EQ(ExternAvcodecFindDecoder(AV_CODEC_ID_NONE), nullptr);
    EXPECT_EQ(ExternAvCodecFindDecoderByName("hevc"), avcodec_find_decoder_by_name("hevc"));
    EXPECT_EQ(ExternAvCodecFindDecoderByName("hevc_qsv"), avcodec_find_decoder_by_name("hevc_qsv"));
    EXPECT_EQ(ExternAvCodecFindDecoderByName("no_such_decoder"), nullptr);
    EXPECT_EQ(ExternAvcodecFindEncoder(AV_CODEC_ID_HEVC), avcodec_find_encoder(AV_CODEC_ID_HEVC));
    EXPECT_EQ(ExternAvcodecFindEncoderByName("libx265"), avcodec_find_encoder_by_name("libx265"));
    EXPECT_NE(ExternAvcodecFindEncoderByName("libx265"), nullptr);
    EXPECT_EQ(ExternAvcodecFindEncoderByName("hevc_nvenc"), avcodec_find_encoder_by_name("hevc_nvenc"));
    const AVCodec* hevc = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    // Index 1000 is past any configuration list, so both calls give null there. Lower indexes give
    // whatever this build offers.
    for (int index : {0, 1, 2, 1000}) {
        EXPECT_EQ(ExternAvcodecGetHwConfig(hevc, index), avcodec_get_hw_config(hevc, index)) << index;
    }
    EXPECT_EQ(ExternAvfilterGetByName("buffersink"), avfilter_get_by_name("buffersink"));
    EXPECT_EQ(ExternAvfilterGetByName("no_such_filter"), nullptr);

    // The wrapper must change FFmpeg's global log level, which is read back with av_log_get_level.
    ExternAvLogSetLevel(AV_LOG_ERROR);
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    ExternAvLogSetLevel(AV_LOG_QUIET);
    EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET);

    // The copy comes from FFmpeg's allocator, so it is released with av_free. A null input gives
    // null.
    char* copy = ExternAvStrdup("hevc_qsv");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hevc_qsv");
    av_free(copy);
    EXPECT_EQ(ExternAvStrdup(nullptr), nullptr);

    AVDictionary* options = nullptr;
    // Setting a key on a null dictionary allocates the dictionary, and 0 means success.
    EXPECT_EQ(ExternAvDictSet(&options, "async_depth", "1", 0), 0);
    ASSERT_NE(av_dict_get(options, "async_depth", nullptr, 0), nullptr);
    EXPECT_STREQ(av_dict_get(options, "async_depth", nullptr, 0)->value, "1");
    av_dict_free(&options);
}

TEST(FfmpegWrappers, DecodesAnHevcStreamThroughTheParserAndDecoder)
{
    const tarnview_test::HevcTestStream stream = MakeStream(4);
    ASSERT_FALSE(stream.packets.empty());
    const std::vector<uint8_t> bytes = stream.Concatenated();

    const AVCodec* codec = ExternAvcodecFindDecoder(AV_CODEC_ID_HEVC);
    ASSERT_NE(codec, nullptr);
    AVCodecParserContext* parser = ExternAvParserInit(codec->id);
    ASSERT_NE(parser, nullptr);
    AVCodecContext* context = ExternAvcodecAllocContext3(codec);
    ASSERT_NE(context, nullptr);
    AVDictionary* options = nullptr;
    ExternAvDictSet(&options, "threads", "1", 0);
    ASSERT_EQ(ExternAvcodecOpen2(context, codec, &options), 0);
    av_dict_free(&options);
    AVPacket* packet = ExternAvPacketAlloc();
    AVFrame* frame = ExternAvFrameAlloc();
    ASSERT_NE(packet, nullptr);
    ASSERT_NE(frame, nullptr);

    std::vector<uint8_t> padded(bytes);
    // FFmpeg's parser and decoder may read past the end of their input, so the buffer gets
    // AV_INPUT_BUFFER_PADDING_SIZE zero bytes. remaining still counts only the real bytes.
    padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    int decoded = 0;
    // Pulls every frame the decoder has ready. decoded counts frames across all calls and also
    // picks the expected picture from SyntheticLuma, so the output order must match the encode
    // order.
    auto receiveAll = [&]() {
        int result = 0;
        while ((result = ExternAvcodecReceiveFrame(context, frame)) == 0) {
            EXPECT_EQ(frame->width, 64);
            EXPECT_EQ(frame->height, 48);
            EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
            // Lossy, but close to the synthetic ramp.
            int worst = 0;
            for (int y = 0; y < frame->height; ++y) {
                for (int x = 0; x < frame->width; ++x) {
                    // Only the luma plane is compared, pixel by pixel against the ramp, keeping
                    // the largest absolute difference.
                    const int diff = std::abs(frame->data[0][y * frame->linesize[0] + x] -
                                              tarnview_test::SyntheticLuma(x, y, decoded));
                    worst = std::max(worst, diff);
                }
            }
            EXPECT_LT(worst, 40) << "frame " << decoded;
            ++decoded;
            // Unreferencing lets the same AVFrame be reused by the next receive.
            ExternAvFrameUnref(frame);
        }
        // EAGAIN means the decoder needs more input and EOF means it is fully drained; anything
        // else fails the test.
        EXPECT_TRUE(result == AVERROR(EAGAIN) || result == AVERROR_EOF) << result;
    };
    // Cut the byte stream into frames with the parser, then flush parser and decoder.
    const uint8_t* data = padded.data();
    int remaining = static_cast<int>(bytes.size());
    bool parserFlushed = false;
    while (!parserFlushed) {
        // Once every byte is consumed, calls pass null with size 0, which asks the parser to emit
        // any frame it still holds.
        const bool flushCall = remaining == 0;
        int outSize = 0;
        uint8_t* out = nullptr;
        const int used = ExternAvParserParse2(parser, context, &out, &outSize, remaining > 0 ? data : nullptr,
                                              remaining, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        ASSERT_GE(used, 0);
        // The parser may consume bytes without completing a frame, so the position advances by
        // what it used, not by outSize.
        data += used;
        remaining -= used;
        // The packet borrows the parser's output buffer, so it is decoded before the next parse
        // call.
        if (outSize > 0) {
            packet->data = out;
            packet->size = outSize;
            ASSERT_EQ(ExternAvcodecSendPacket(context, packet), 0);
            receiveAll();
        } else if (flushCall) {
            parserFlushed = true;
        }
    }
    // A null packet puts the decoder in draining mode, and this last receiveAll collects the
    // frames it still held, until EOF.
    ASSERT_EQ(ExternAvcodecSendPacket(context, nullptr), 0);
    receiveAll();
    EXPECT_EQ(decoded, 4);
    // Sending after the end is FFmpeg's error, passed on unchanged.
    EXPECT_EQ(ExternAvcodecSendPacket(context, nullptr), AVERROR_EOF);

    // The free wrappers take the pointer's address and set it to null, which the next checks
    // confirm.
    ExternAvPacketFree(&packet);
    ExternAvFrameFree(&frame);
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(frame, nullptr);
    ExternAvParserClose(parser);
    ExternAvcodecFreeContext(&context);
    EXPECT_EQ(context, nullptr);
}

TEST(FfmpegWrappers, FramesBuffersAndScaling)
{
    // A 32x16 yuv420p frame has a 32x16 luma plane and two 16x8 chroma planes, which the fill
    // loops below match.
    AVFrame* source = ExternAvFrameAlloc();
    source->format = AV_PIX_FMT_YUV420P;
    source->width = 32;
    source->height = 16;
    ASSERT_EQ(ExternAvFrameGetBuffer(source, 0), 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            source->data[0][y * source->linesize[0] + x] = tarnview_test::SyntheticLuma(x, y, 0);
        }
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < 8; ++y) {
            // 128 is neutral chroma, so the picture is just the grey luma ramp.
            std::memset(source->data[plane] + y * source->linesize[plane], 128, 16);
        }
    }

    // Reference counting of the frame's buffer.
    ASSERT_NE(source->buf[0], nullptr);
    // A second reference raises the count to 2. Unreferencing it drops the count back to 1 and
    // nulls the pointer.
    AVBufferRef* extra = ExternAvBufferRef(source->buf[0]);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(av_buffer_get_ref_count(source->buf[0]), 2);
    ExternAvBufferUnref(&extra);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(av_buffer_get_ref_count(source->buf[0]), 1);

    // Copy into a frame of the same shape; a frame of another shape is FFmpeg's error.
    AVFrame* copy = ExternAvFrameAlloc();
    copy->format = AV_PIX_FMT_YUV420P;
    copy->width = 32;
    copy->height = 16;
    ASSERT_EQ(ExternAvFrameGetBuffer(copy, 0), 0);
    EXPECT_EQ(ExternAvFrameCopy(copy, source), 0);
    // Only the first luma row is compared, as a spot check of the copy.
    EXPECT_EQ(std::memcmp(copy->data[0], source->data[0], 32), 0);
    AVFrame* small = av_frame_alloc();
    small->format = AV_PIX_FMT_YUV420P;
    small->width = 8;
    small->height = 8;
    ASSERT_EQ(av_frame_get_buffer(small, 0), 0);
    // av_frame_copy needs frames of matching size and format, so copying 32x16 into 8x8 fails. The
    // wrapper must return the same negative code.
    EXPECT_EQ(ExternAvFrameCopy(small, source), av_frame_copy(small, source));
    EXPECT_LT(ExternAvFrameCopy(small, source), 0);

    AVFrame* moved = ExternAvFrameAlloc();
    // After the move, moved owns the picture and copy has no buffers, though copy can still be
    // freed below.
    ExternAvFrameMoveRef(moved, copy);
    EXPECT_EQ(moved->width, 32);
    EXPECT_EQ(copy->buf[0], nullptr);

    // Hardware transfer between two software frames: FFmpeg's error, unchanged.
    EXPECT_EQ(ExternAvHwframeTransferData(small, source, 0), av_hwframe_transfer_data(small, source, 0));
    EXPECT_EQ(ExternAvHwframeTransferData(small, source, 0), AVERROR(ENOSYS));

    // yuv420p -> rgb24 through the wrappers and directly give the same picture.
    SwsContext* wrapped = ExternSwsGetContext(32, 16, AV_PIX_FMT_YUV420P, 64, 32, AV_PIX_FMT_RGB24,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    SwsContext* direct = sws_getContext(32, 16, AV_PIX_FMT_YUV420P, 64, 32, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(wrapped, nullptr);
    // A zero source size cannot make a scaler, so the wrapper returns null just as sws_getContext
    // does.
    EXPECT_EQ(ExternSwsGetContext(0, 0, AV_PIX_FMT_YUV420P, 64, 32, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr),
              nullptr);
    std::vector<uint8_t> viaWrapper(64 * 32 * 3);
    std::vector<uint8_t> viaFfmpeg(64 * 32 * 3);
    uint8_t* dstWrapper[4] = {viaWrapper.data(), nullptr, nullptr, nullptr};
    uint8_t* dstFfmpeg[4] = {viaFfmpeg.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {64 * 3, 0, 0, 0};
    // sws_scale returns the height of the output slice, and the scaled 64x32 RGB bytes must then
    // match byte for byte.
    EXPECT_EQ(ExternSwsScale(wrapped, source->data, source->linesize, 0, 16, dstWrapper, dstStride),
              sws_scale(direct, source->data, source->linesize, 0, 16, dstFfmpeg, dstStride));
    EXPECT_EQ(viaWrapper, viaFfmpeg);
    ExternSwsFreeContext(wrapped);
    // Freeing a null context must be harmless through the wrapper.
    ExternSwsFreeContext(nullptr);
    sws_freeContext(direct);

    ExternAvFrameFree(&moved);
    ExternAvFrameFree(&copy);
    av_frame_free(&small);
    // Unreferencing drops the frame's buffers but keeps the AVFrame itself, which is then freed.
    ExternAvFrameUnref(source);
    EXPECT_EQ(source->buf[0], nullptr);
    ExternAvFrameFree(&source);
}

TEST(FfmpegWrappers, HardwareDevicesAreAbsentHere)
{
    // Creating a QSV or CUDA device must fail on the test machine. The wrapper's code must equal
    // FFmpeg's, and its output pointer must be left null.
    for (AVHWDeviceType type : {AV_HWDEVICE_TYPE_QSV, AV_HWDEVICE_TYPE_CUDA}) {
        AVBufferRef* wrapped = nullptr;
        AVBufferRef* direct = nullptr;
        const int result = ExternAvHwdeviceCtxCreate(&wrapped, type, nullptr, nullptr, 0);
        EXPECT_EQ(result, av_hwdevice_ctx_create(&direct, type, nullptr, nullptr, 0)) << type;
        EXPECT_LT(result, 0) << "no " << av_hwdevice_get_type_name(type) << " device on this machine";
        EXPECT_EQ(wrapped, nullptr);
    }
}

TEST(FfmpegWrappers, OptSetIntListSetsTheListWithoutTerminator)
{
    struct Case {
        const char* name;
        std::vector<int> list;
        const char* hex;  // the option's bytes as av_opt_get shows them
    };
    // Each list ends at AV_PIX_FMT_NONE, and nothing after it is set, such as the 5 in the last
    // case. A list holding only the terminator sets an empty value, which av_opt_get shows as an
    // empty string.
    const Case cases[] = {
        {"only the terminator", {AV_PIX_FMT_NONE}, ""},
        {"one pixel format", {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE}, "00000000"},
        {"two, stopping at the terminator", {AV_PIX_FMT_RGB24, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE, 5}, "0200000017000000"},
    };
    for (const Case& c : cases) {
        AVFilterGraph* graph = ExternAvfilterGraphAlloc();
        AVFilterContext* sink = nullptr;
        ASSERT_EQ(ExternAvfilterGraphCreateFilter(&sink, ExternAvfilterGetByName("buffersink"), "out", nullptr,
                                                  nullptr, graph),
                  0);
        const int result =
            ExternAvOptSetIntList(sink, "pix_fmts", c.list.data(), static_cast<uint64_t>(AV_PIX_FMT_NONE),
                                  AV_OPT_SEARCH_CHILDREN);
        // The expected result is a direct av_opt_set_bin of the list's length up to the terminator
        // times sizeof(int): the bytes the wrapper should store.
        const int direct = av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const uint8_t*>(c.list.data()),
                                          static_cast<int>(av_int_list_length(c.list.data(), AV_PIX_FMT_NONE) *
                                                           sizeof(int)),
                                          AV_OPT_SEARCH_CHILDREN);
        EXPECT_EQ(result, direct) << c.name;
        EXPECT_EQ(result, 0) << c.name;
        uint8_t* value = nullptr;
        // av_opt_get renders a binary option as hex, two characters per byte in memory order, in a
        // string it allocates.
        ASSERT_GE(av_opt_get(sink, "pix_fmts", AV_OPT_SEARCH_CHILDREN, &value), 0);
        EXPECT_STREQ(reinterpret_cast<char*>(value), c.hex) << c.name;
        av_free(value);
        // An option the sink does not have gives AVERROR_OPTION_NOT_FOUND through the wrapper too.
        EXPECT_EQ(ExternAvOptSetIntList(sink, "no_such_option", c.list.data(),
                                        static_cast<uint64_t>(AV_PIX_FMT_NONE), AV_OPT_SEARCH_CHILDREN),
                  AVERROR_OPTION_NOT_FOUND);
        // Freeing the graph frees the sink created in it and nulls the graph pointer, so each case
        // starts clean.
        ExternAvfilterGraphFree(&graph);
        EXPECT_EQ(graph, nullptr);
    }
}

TEST(FfmpegWrappers, FilterGraphConvertsToTheSinksOnePixelFormat)
{
    AVFilterGraph* graph = ExternAvfilterGraphAlloc();
    ASSERT_NE(graph, nullptr);
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // The arguments describe the frames the source will accept: 32x16 rgb24 at a 1/30 time base.
    ASSERT_EQ(ExternAvfilterGraphCreateFilter(&source, ExternAvfilterGetByName("buffer"), "in",
                                              "video_size=32x16:pix_fmt=rgb24:time_base=1/30:pixel_aspect=1/1",
                                              nullptr, graph),
              0);
    ASSERT_EQ(ExternAvfilterGraphCreateFilter(&sink, ExternAvfilterGetByName("buffersink"), "out", nullptr,
                                              nullptr, graph),
              0);
    // With the sink limited to yuv420p, configuring the graph has to convert from the source's
    // rgb24.
    const int formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    ASSERT_EQ(ExternAvOptSetIntList(sink, "pix_fmts", formats, static_cast<uint64_t>(AV_PIX_FMT_NONE),
                                    AV_OPT_SEARCH_CHILDREN),
              0);
    // outputs names the source's open output "in" and inputs names the sink's open input "out", so
    // the parsed "hflip" is linked between them.
    AVFilterInOut* outputs = ExternAvfilterInoutAlloc();
    AVFilterInOut* inputs = ExternAvfilterInoutAlloc();
    outputs->name = ExternAvStrdup("in");
    outputs->filter_ctx = source;
    inputs->name = ExternAvStrdup("out");
    inputs->filter_ctx = sink;
    ASSERT_GE(ExternAvfilterGraphParsePtr(graph, "hflip", &inputs, &outputs, nullptr), 0);
    // Parsing may update both lists, and whatever is left afterwards belongs to the caller to
    // free.
    ExternAvfilterInoutFree(&inputs);
    ExternAvfilterInoutFree(&outputs);
    EXPECT_EQ(inputs, nullptr);
    // Configuring negotiates formats across every link and must succeed before any frame can flow.
    ASSERT_EQ(ExternAvfilterGraphConfig(graph, nullptr), 0);

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = 32;
    frame->height = 16;
    frame->pts = 0;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int y = 0; y < 16; ++y) {
        std::memset(frame->data[0] + y * frame->linesize[0], 200, 32 * 3);
    }
    // KEEP_REF makes the source take its own reference, so frame stays owned here and is freed
    // below.
    EXPECT_EQ(ExternAvBuffersrcAddFrameFlags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF), 0);
    AVFrame* out = av_frame_alloc();
    ASSERT_EQ(ExternAvBuffersinkGetFrame(sink, out), 0);
    EXPECT_EQ(out->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(out->width, 32);
    EXPECT_EQ(out->height, 16);
    // One frame went in and one came out. With no more input and no end of stream, the sink
    // answers EAGAIN.
    EXPECT_EQ(ExternAvBuffersinkGetFrame(sink, out), AVERROR(EAGAIN));
    av_frame_free(&out);
    av_frame_free(&frame);
    ExternAvfilterGraphFree(&graph);

    // A description naming an unknown filter: FFmpeg's error, unchanged.
    AVFilterGraph* wrappedGraph = ExternAvfilterGraphAlloc();
    AVFilterGraph* directGraph = avfilter_graph_alloc();
    AVFilterInOut* noInputs = nullptr;
    AVFilterInOut* noOutputs = nullptr;
    const int wrapped = ExternAvfilterGraphParsePtr(wrappedGraph, "no_such_filter", &noInputs, &noOutputs, nullptr);
    // The lists are freed between the two calls so the direct parse starts from null lists, like
    // the wrapped one did.
    avfilter_inout_free(&noInputs);
    avfilter_inout_free(&noOutputs);
    EXPECT_EQ(wrapped, avfilter_graph_parse_ptr(directGraph, "no_such_filter", &noInputs, &noOutputs, nullptr));
    EXPECT_LT(wrapped, 0);
    avfilter_inout_free(&noInputs);
    avfilter_inout_free(&noOutputs);
    ExternAvfilterGraphFree(&wrappedGraph);
    avfilter_graph_free(&directGraph);
}

TEST(FfmpegWrappers, EncodesAndMuxesAnMp4File)
{
    const std::string path = tarnview_test::OutputPath("wrapped.mp4").toStdString();
    AVFormatContext* format = nullptr;
    // With neither a format nor a format name given, the muxer is picked from the file name, as
    // the mp4 check shows.
    ASSERT_GE(ExternAvformatAllocOutputContext2(&format, nullptr, nullptr, path.c_str()), 0);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->oformat->name, "mp4");
    AVFormatContext* none = nullptr;
    // An unknown format name must fail the same way through both calls.
    EXPECT_EQ(ExternAvformatAllocOutputContext2(&none, nullptr, "no_such_format", path.c_str()),
              avformat_alloc_output_context2(&none, nullptr, "no_such_format", path.c_str()));

    const AVCodec* codec = ExternAvcodecFindEncoderByName("libx265");
    ASSERT_NE(codec, nullptr);
    AVCodecContext* encoder = ExternAvcodecAllocContext3(codec);
    encoder->width = 64;
    encoder->height = 48;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 25};
    encoder->gop_size = 10;
    // No B-frames, so packets come out in presentation order.
    encoder->max_b_frames = 0;
    // When the muxer asks for a global header, the encoder must put its parameter sets in
    // extradata for the container.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    ExternAvDictSet(&options, "preset", "ultrafast", 0);
    // x265's own options: only errors in its log, no thread pool and one frame thread.
    ExternAvDictSet(&options, "x265-params", "log-level=error:pools=none:frame-threads=1", 0);
    ASSERT_EQ(ExternAvcodecOpen2(encoder, codec, &options), 0);
    av_dict_free(&options);

    AVStream* stream = ExternAvformatNewStream(format, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(ExternAvcodecParametersFromContext(stream->codecpar, encoder), 0);
    // The muxer may change the stream's time base while writing the header. That is why drain
    // rescales packets to stream->time_base as it stands then.
    stream->time_base = encoder->time_base;
    // Opening in a directory that does not exist must fail through the wrapper, and pb is then
    // opened on the real path.
    EXPECT_LT(ExternAvioOpen(&format->pb, "/nonexistent-dir/x.mp4", AVIO_FLAG_WRITE), 0);
    ASSERT_GE(ExternAvioOpen(&format->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(ExternAvformatWriteHeader(format, nullptr), 0);

    AVFrame* frame = ExternAvFrameAlloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    ASSERT_EQ(ExternAvFrameGetBuffer(frame, 0), 0);
    AVPacket* packet = ExternAvPacketAlloc();
    int written = 0;
    // Moves each finished packet from the encoder into the file. Its timestamps go from the
    // encoder's 1/25 to the stream's time base, and it is tagged with the stream index before
    // interleaving.
    auto drain = [&]() {
        int result = 0;
        while ((result = ExternAvcodecReceivePacket(encoder, packet)) == 0) {
            ExternAvPacketRescaleTs(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            EXPECT_EQ(ExternAvInterleavedWriteFrame(format, packet), 0);
            ++written;
            ExternAvPacketUnref(packet);
        }
        EXPECT_TRUE(result == AVERROR(EAGAIN) || result == AVERROR_EOF) << result;
    };
    for (int i = 0; i < 6; ++i) {
        // The encoder may still hold a reference to the previous buffer, so the frame is made
        // writable before it is refilled.
        ASSERT_GE(av_frame_make_writable(frame), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? 48 : 24;
            const int cols = plane == 0 ? 64 : 32;
            for (int y = 0; y < rows; ++y) {
                // Luma is 40*i, from 0 in the first frame to 200 in the sixth, while chroma stays
                // at 128.
                std::memset(frame->data[plane] + y * frame->linesize[plane], plane == 0 ? 40 * i : 128, cols);
            }
        }
        frame->pts = i;
        ASSERT_EQ(ExternAvcodecSendFrame(encoder, frame), 0);
        drain();
    }
    // A null frame flushes the encoder, and the final drain receives the packets it still held.
    ASSERT_EQ(ExternAvcodecSendFrame(encoder, nullptr), 0);
    drain();
    // One packet per frame: six frames sent, six packets written.
    EXPECT_EQ(written, 6);
    EXPECT_EQ(ExternAvWriteTrailer(format), 0);
    // The trailer goes out before the file is closed. closep nulls pb, so freeing the format
    // context does not touch the closed file.
    EXPECT_EQ(ExternAvioClosep(&format->pb), 0);
    EXPECT_EQ(format->pb, nullptr);
    ExternAvformatFreeContext(format);
    ExternAvPacketFree(&packet);
    ExternAvFrameFree(&frame);
    ExternAvcodecFreeContext(&encoder);

    // Read back with plain FFmpeg: one HEVC stream of six frames.
    AVFormatContext* input = nullptr;
    ASSERT_EQ(avformat_open_input(&input, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    ASSERT_EQ(input->nb_streams, 1u);
    EXPECT_EQ(input->streams[0]->codecpar->codec_id, AV_CODEC_ID_HEVC);
    EXPECT_EQ(input->streams[0]->codecpar->width, 64);
    AVPacket* readBack = av_packet_alloc();
    int packets = 0;
    // Each packet is counted and unreferenced, and av_read_frame returns nonzero at the end of the
    // file.
    while (av_read_frame(input, readBack) == 0) {
        ++packets;
        av_packet_unref(readBack);
    }
    EXPECT_EQ(packets, 6);
    av_packet_free(&readBack);
    avformat_close_input(&input);
}

}  // namespace

#ifndef TARNVIEW_TEST_SUPPORT_RECORDED_FILE_H
#define TARNVIEW_TEST_SUPPORT_RECORDED_FILE_H

// Reading back what the recording tools wrote: every picture of a file's video stream,
// decoded with FFmpeg, and the small text helpers the recording tests share.

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tarnview_test {

struct RecordedStream {
    bool opened = false;  // the file opened, its stream information read, a video stream found
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    int packets = 0;       // of the video stream
    double seconds = 0.0;  // the video stream's duration, 0 when the file gives none
    AVRational timeBase{0, 1};  // of the video stream: a frame's pts times this is seconds
};

// Decodes every picture of the file's best video stream in order and hands each decoded frame
// to `picture` (the frame is reused after the call).
inline RecordedStream DecodeRecordedFile(const std::string& path, const std::function<void(const AVFrame&)>& picture)
{
    RecordedStream info;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return info;
    }
    info.opened = avformat_find_stream_info(context, nullptr) >= 0;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&context);
        info.opened = false;
        return info;
    }
    AVStream* stream = context->streams[index];
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    info.frameRate = av_q2d(stream->r_frame_rate);
    info.timeBase = stream->time_base;
    info.seconds = stream->duration > 0 ? static_cast<double>(stream->duration) * av_q2d(stream->time_base) : 0.0;
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            picture(*frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == index) {
            ++info.packets;
            avcodec_send_packet(codec, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&context);
    return info;
}

// The file names in a folder, sorted.
inline QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// What the function wrote to standard output (the logger's console).
template <typename Function>
std::string CaptureLog(Function function)
{
    testing::internal::CaptureStdout();
    function();
    return testing::internal::GetCapturedStdout();
}

// Resident memory of the process in MB.
inline double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// How often the text holds `what`, not overlapping.
inline size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

} // namespace tarnview_test

#endif

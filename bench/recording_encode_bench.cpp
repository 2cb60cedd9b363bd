// One 1080p camera with its overlay recorded into an MP4: the recorder's road
// (FfmpegFilter::OverlayMsg, then SoftwareEncoder::Encode) against the ffmpeg program
// doing the same composition and encoding on the same raw frames, in the same run.
//   bench_recording_encode [frames]   (default 300)
// Prints frames per second of both, their ratio, and bytes per recorded minute.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <custom/AvFrame.h>

#include "record_video_data/encoders.h"
#include "record_video_data/ffmpeg_filter.h"

#include "recording_pictures.h"

namespace {

using bench_support::Chroma;
using bench_support::OverlayPicture;
constexpr int kWidth = bench_support::kPictureWidth;
constexpr int kHeight = bench_support::kPictureHeight;
constexpr int kDistinct = 60;  // distinct pictures, cycled; far beyond any reference distance

using Clock = std::chrono::steady_clock;

// Concatenates every plane of each picture in order, with no header, which is the layout ffmpeg's
// rawvideo input reads. Success is decided by fclose alone.
bool WriteRaw(const std::string& path, const std::vector<custom::AvFrame>& pictures)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    for (const custom::AvFrame& picture : pictures) {
        for (const auto& plane : picture.data) {
            std::fwrite(plane.data.data(), 1, plane.data.size(), file);
        }
    }
    return std::fclose(file) == 0;
}

// Returns -1 when stat fails.
long long FileSize(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// Forks and execs the program found on PATH. If the exec fails, the child exits with status 127.
// The result is -1 when the child did not exit normally, for example when a signal killed it.
int Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    // Prefers /dev/shm so the files live in memory; the pid suffix keeps concurrent runs apart.
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string directory = std::string(shm) + "/tarn_recording_bench_" + std::to_string(getpid());
    mkdir(directory.c_str(), 0700);
    const std::string cameraRaw = directory + "/camera.yuv";
    const std::string overlayRaw = directory + "/overlay.bgra";
    const std::string ours = directory + "/tarn.mp4";
    const std::string theirs = directory + "/ffmpeg.mp4";

    // The fixed seed makes every run encode the same pictures.
    std::mt19937 random(7);
    std::vector<custom::AvFrame> cameras;
    for (int index = 0; index < kDistinct; ++index) {
        cameras.push_back(bench_support::CameraPicture(index, random, Chroma::Noisy));
    }
    const custom::AvFrame overlay = OverlayPicture();
    if (!WriteRaw(cameraRaw, cameras) || !WriteRaw(overlayRaw, {overlay})) {
        std::fprintf(stderr, "cannot write the raw frames under %s\n", directory.c_str());
        return 1;
    }

    // The recorder's road.
    const auto start = Clock::now();
    tarnview::FfmpegFilter filter;
    tarnview::SoftwareEncoder encoder;
    if (filter.Initialize({kWidth, kHeight}) != 1 || encoder.Initialize(ours, kWidth, kHeight) != 1 ||
        encoder.InitWriteHeader() != 1) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    int encoded = 0;
    for (int index = 0; index < frames; ++index) {
        // Cycles through the distinct pictures. A frame counts as encoded only when both the
        // overlay and the encode succeed.
        if (filter.OverlayMsg(cameras[index % kDistinct], overlay) && encoder.Encode(filter.GetOutputFrame())) {
            ++encoded;
        }
    }
    encoder.Finished();
    // start is taken before the filter and encoder are built, so set-up and Finished are both
    // inside this time.
    const double oursSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The ffmpeg program on the same frames with the same settings.
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // -stream_loop counts extra passes over the camera file. For 300 frames and 60 distinct
    // pictures, (300 + 59) / 60 - 1 = 4 extra passes gives 300 pictures. For 301 frames it gives 5
    // extra passes, 360 pictures, and -frames:v stops at 301.
    const int loops = (frames + kDistinct - 1) / kDistinct - 1;
    const auto plainStart = Clock::now();
    // The overlay input loops without end so it always has a picture. It is converted from BGRA to
    // yuva420p so its alpha blends over the yuv420p camera at 0,0.
    const int status = Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                            "yuv420p", "-s", size, "-r", "30", "-stream_loop", std::to_string(loops), "-i",
                            cameraRaw, "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", "30", "-stream_loop",
                            "-1", "-i", overlayRaw, "-filter_complex", "[1]format=yuva420p[o];[0][o]overlay=0:0",
                            "-frames:v", std::to_string(frames), "-c:v", "libx264", "-b:v", "2070000", "-g", "10",
                            "-bf", "0", "-qmin", "2", "-qmax", "6", theirs});
    const double plainSeconds = std::chrono::duration<double>(Clock::now() - plainStart).count();

    // For 300 frames this is 300 / 30 / 60 = 0.1667 minutes, and each file size is divided by it.
    const double recordedMinutes = frames / 30.0 / 60.0;
    std::printf("frames                      %d (encoded %d)\n", frames, encoded);
    std::printf("tarn road                   %.1f frames/s  (%.2f s)\n", frames / oursSeconds, oursSeconds);
    if (status == 0) {
        std::printf("ffmpeg program              %.1f frames/s  (%.2f s)\n", frames / plainSeconds, plainSeconds);
        // This is ffmpeg time over own time, so a value above 1 means the recorder's road was
        // faster: 10 s against 5 s gives 2.00.
        std::printf("ratio (tarn / ffmpeg)       %.2f\n", plainSeconds / oursSeconds);
        std::printf("bytes per recorded minute   tarn %.1f MB, ffmpeg %.1f MB\n",
                    FileSize(ours) / recordedMinutes / 1e6, FileSize(theirs) / recordedMinutes / 1e6);
    } else {
        std::printf("ffmpeg program failed (exit %d)\n", status);
    }
    std::remove(cameraRaw.c_str());
    std::remove(overlayRaw.c_str());
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    rmdir(directory.c_str());
    // Exits with 1 whenever the ffmpeg program failed, even when the recorder's road ran.
    return status == 0 ? 0 : 1;
}

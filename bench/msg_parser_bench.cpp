// Per-message cost of the generic message parser next to typed roscpp deserialisation of
// the same bytes (the lower limit) and, in the same run, genpy classes generated at run
// time from the same definition (Debian's python3), for Imu, Odometry, a MarkerArray of
// 100 markers and a 1080p rgb8 Image.
//
//   msg_parser_bench [seconds per measurement, default 0.5]
//
// Targets: parse within 3x of typed; parse plus names faster than genpy in every row.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <nav_msgs/Odometry.h>
#include <ros/serialization.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/Imu.h>
#include <visualization_msgs/MarkerArray.h>

#include "msg_parser/parser.h"

namespace {

// Minimum wall time of each measurement in seconds, replaced by argv[1] through atof, and also
// handed to the genpy script so both sides measure over the same span.
double g_seconds = 0.5;

// Mean nanoseconds of one call, over at least g_seconds and 3 calls.
double Measure(const std::function<void()>& work)
{
    // One untimed warm-up call first, so first-call costs stay out of the mean.
    work();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long count = 0;
    double elapsed = 0;
    // Calls run in batches of 16 and the clock is read once per batch, so at least 16 calls are
    // timed; with 0.5 s and 40 ns calls about 12.5 million calls run, and elapsed * 1e9 / count
    // gives the mean in ns.
    do {
        for (int i = 0; i < 16; ++i) {
            work();
        }
        count += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < g_seconds);
    return elapsed * 1e9 / static_cast<double>(count);
}

template <typename T>
std::vector<uint8_t> Serialize(const T& message)
{
    // The buffer is sized by serializationLength, so serialize fills it exactly and the bytes are
    // what a subscriber would receive.
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, message);
    return bytes;
}

// Writes the definition and the bytes into a fresh temp directory, runs the script with python3
// and reads one number from its output; returns -1 when the directory cannot be made, the pipe
// cannot open or the output is not a number, and removes the files afterwards.
double Genpy(const std::string& type, const std::string& definition, const std::vector<uint8_t>& bytes)
{
    char dir[] = "/tmp/msg_parser_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return -1;
    }
    const std::string definitionPath = std::string(dir) + "/definition";
    const std::string bytesPath = std::string(dir) + "/bytes";
    std::ofstream(definitionPath) << definition;
    std::ofstream(bytesPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    // TARN_GENPY_SCRIPT is a string literal joined at compile time; the arguments go to the shell
    // unquoted.
    const std::string command = "/usr/bin/python3 " TARN_GENPY_SCRIPT " " + type + " " + definitionPath + " " +
                                bytesPath + " " + std::to_string(g_seconds);
    double nanoseconds = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &nanoseconds) != 1) {
            nanoseconds = -1;
        }
        pclose(pipe);
    }
    std::remove(definitionPath.c_str());
    std::remove(bytesPath.c_str());
    rmdir(dir);
    return nanoseconds;
}

// AND of both targets over every row, printed as the final verdict.
bool g_allMet = true;

template <typename T>
void Row(const char* label, const T& message)
{
    const std::string type = ros::message_traits::DataType<T>::value();
    const std::string definition = ros::message_traits::Definition<T>::value();
    const std::vector<uint8_t> bytes = Serialize(message);
    // The span views the bytes without copying; the bytes outlive every measurement below.
    const RosMsgParser::Span<uint8_t> span(bytes.data(), bytes.size());

    // Each call builds a fresh T and deserialises from the start of the buffer; the const_cast is
    // there only because IStream takes a non-const pointer.
    const double typed = Measure([&] {
        T out;
        ros::serialization::IStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        ros::serialization::deserialize(stream, out);
    });
    RosMsgParser::Parser parser("/topic", RosMsgParser::ROSType(type), definition);
    parser.setMaxArrayPolicy(true, 100);
    RosMsgParser::FlatMessage flat;
    // The same FlatMessage is reused across calls.
    const double parse = Measure([&] { parser.deserializeIntoFlatMsg(span, &flat); });
    std::vector<std::pair<std::string, double>> named;
    // Parse plus CreateRenamedValues into `named`, whose final size is printed as the values
    // column.
    const double parseNames = Measure([&] {
        parser.deserializeIntoFlatMsg(span, &flat);
        RosMsgParser::CreateRenamedValues(flat, named);
    });
    const double genpy = Genpy(type, definition, bytes);
    // Example: typed 200 ns and parse 550 ns meets the target, since 550 <= 600.
    const bool parseMet = parse <= 3 * typed;
    // A failed genpy run returns -1, so it counts as a miss, never as met.
    const bool namesMet = genpy > 0 && parseNames < genpy;
    g_allMet = g_allMet && parseMet && namesMet;
    std::printf("%-18s %9zu %12.0f %12.0f %6.2fx %s %14.0f %14.0f %6.1fx %s %7zu\n", label, bytes.size(), typed, parse,
                parse / typed, parseMet ? "ok " : "MISS", parseNames, genpy, genpy / parseNames,
                namesMet ? "ok " : "MISS", named.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        g_seconds = std::atof(argv[1]);
    }
    std::printf("%-18s %9s %12s %12s %12s %14s %14s %11s %7s\n", "message", "bytes", "typed ns", "parse ns",
                "parse/typed", "parse+names ns", "genpy ns", "genpy/ours", "values");

    sensor_msgs::Imu imu;
    imu.header.frame_id = "imu_link";
    imu.header.stamp = ros::Time(1700000000, 123456789);
    // The covariance gets 0 to 8 so its values are not all zero.
    for (int i = 0; i < 9; ++i) {
        imu.orientation_covariance[i] = i;
    }
    Row("Imu", imu);

    nav_msgs::Odometry odom;
    odom.header.frame_id = "odom";
    odom.child_frame_id = "base_link";
    Row("Odometry", odom);

    visualization_msgs::MarkerArray markers;
    // 100 markers with 20 points and 20 colors each.
    for (int i = 0; i < 100; ++i) {
        visualization_msgs::Marker m;
        m.header.frame_id = "map";
        m.ns = "lanes";
        m.id = i;
        m.type = visualization_msgs::Marker::LINE_STRIP;
        m.points.resize(20);
        m.colors.resize(20);
        m.text = "marker";
        markers.markers.push_back(m);
    }
    Row("MarkerArray(100)", markers);

    sensor_msgs::Image image;
    image.width = 1920;
    image.height = 1080;
    image.encoding = "rgb8";
    image.step = 1920 * 3;
    // 1920 * 1080 * 3 = 6,220,800 bytes, all 17.
    image.data.assign(1920 * 1080 * 3, 17);
    Row("Image 1080p rgb8", image);

    // The exit code stays 0 whether or not the targets were met.
    std::printf("targets %s\n", g_allMet ? "met" : "MISSED");
    return 0;
}

// The decoder evaluation engine: the search and progress arithmetic, the sample-stream
// loader on byte arrays and on the installed samples, the frame converter's queue, the
// evaluation channel decoding the installed 1080p sample in software (QSV and NVIDIA are
// reported unavailable here) and the records file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgrePixelFormat.h>
#include <QDir>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "qbx_vision/evaluation/evaluate_history.h"
#include "qbx_vision/evaluation/evaluate_types.h"
#include "qbx_vision/evaluation/evaluation_channel.h"
#include "qbx_vision/evaluation/image_convert.h"
#include "qbx_vision/evaluation/video_stream_loader.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Root of the installed tree, fixed at build time; the installed samples and the installed records
// file are both looked up below it.
const std::string kRoot = TARNVIEW_EVALUATION_ROOT;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the failed stream gives no characters.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncates the file and writes the bytes unchanged; the loader tests use it to plant a sample
// under the temporary root.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Same truncating write for text; the records tests use it to replace the JSON file before each
// case.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// ---------------------------------------------------------------------------------------
// Search state

// Runs a pair's search with the given pass outcomes; returns the counts the passes ran with.
std::vector<int> RunSearch(const std::function<bool(int)>& passes)
{
    // Each call starts a fresh search from InitDecodeNums, so results never carry over between
    // cases.
    EvaluateProcessData data;
    data.InitDecodeNums();
    std::vector<int> counts;
    bool more = true;
    // The cap of 20 passes makes a search that never reports its end fail the comparison rather
    // than hang the test.
    while (more && counts.size() < 20) {
        counts.push_back(data.GetDecodeNums());
        // The outcome given is for the count just run. The return value says whether another pass
        // follows, and GetDecodeNums then holds that next count.
        more = data.UpdateNextDecodeNums(passes(data.GetDecodeNums()));
    }
    return counts;
}

TEST(EvaluateProcessData, SearchesTheLargestPassingCount)
{
    struct Case {
        const char* name;
        std::function<bool(int)> passes;
        std::vector<int> counts;
    };
    // Traces of the search: with "up to 5 pass", 1 passes, 8 fails, 5 passes, 7 fails and 6 fails,
    // leaving 5. With "12 fails", 1 and 8 pass, 12 fails, then 10 and 11 pass, leaving 11. A
    // failing first pass ends the search after the single count 1.
    const std::vector<Case> cases = {
        {"all pass", [](int) { return true; }, {1, 8, 12, 14}},
        {"12 fails, 10 and 11 pass", [](int n) { return n != 12; }, {1, 8, 12, 10, 11}},
        {"the first pass fails", [](int) { return false; }, {1}},
        {"up to 5 pass", [](int n) { return n <= 5; }, {1, 8, 5, 7, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSearch(c.passes), c.counts) << c.name;
    }
    // The answer is the last passing pass; with the first failing, none passed.
    EvaluateProcessData data;
    data.InitDecodeNums();
    // A failed first pass ends the search at once, and both bounds stay at 1, the starting count.
    EXPECT_FALSE(data.UpdateNextDecodeNums(false));
    EXPECT_EQ(data.lowerDecodeNums, 1);
    EXPECT_EQ(data.upperDecodeNums, 1);
}

TEST(EvaluateProcessData, PassTestIsStrictAndFailsNaN)
{
    struct Case {
        double thread;
        double frame;
        double cpu;
        bool passes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits are strict: thread time below 1000, frame time below 33 and CPU below 80. A value
    // equal to a limit fails, as does NaN in any of the three, because every comparison with NaN
    // is false.
    const std::vector<Case> cases = {
        {999.9, 32.9, 79.9, true}, {1000.0, 10.0, 10.0, false}, {10.0, 33.0, 10.0, false},
        {10.0, 10.0, 80.0, false}, {nan, 10.0, 10.0, false},    {10.0, nan, 10.0, false},
        {10.0, 10.0, nan, false},
    };
    for (const Case& c : cases) {
        EvaluateProcessData data;
        data.UpdateResultData(c.thread, c.frame, c.cpu);
        EXPECT_EQ(data.IsEvaluatedSuccess(), c.passes) << c.thread << " " << c.frame << " " << c.cpu;
    }
    EvaluateProcessData data;
    data.InitDecodeNums();
    // The argument order is thread time, frame time, CPU. GetResult files them under
    // decodeThreadTime, oneFrameTime and cpuUsage, and takes decodeNums from the current search
    // count, which is 1 after InitDecodeNums.
    data.UpdateResultData(1.0, 2.0, 3.0);
    const EvaluateRecord record = data.GetResult();
    EXPECT_EQ(record.decodeNums, 1);
    EXPECT_DOUBLE_EQ(record.cpuUsage, 3.0);
    EXPECT_DOUBLE_EQ(record.decodeThreadTime, 1.0);
    EXPECT_DOUBLE_EQ(record.oneFrameTime, 2.0);
}

TEST(EvaluateProcessData, ProgressTimeOutAndFinishedChannels)
{
    EvaluateProcessData data;
    // With 3 and 2 the progress estimate is 30000 and the per-pass time-out limit is 4000, the
    // same units the updates below count in.
    data.InitProcessData(3, 2);
    EXPECT_EQ(data.totalProgress, 30000U);
    EXPECT_EQ(data.overTimesLimit, 4000U);
    int percent = -7;
    int remaining = -7;
    // The first 33 of 30000 give 0 percent after truncation, and 29967 left is reported as 29.
    // After 14967 more the total is 15000, so 50 percent and 15 remain.
    EXPECT_FALSE(data.UpdateProgress(percent, remaining, 33));
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(remaining, 29);
    EXPECT_FALSE(data.UpdateProgress(percent, remaining, 14967));
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(remaining, 15);
    percent = remaining = -7;
    // Reaching the full 30000 returns true and leaves both outputs as they were, so callers must
    // not read them after a true return.
    EXPECT_TRUE(data.UpdateProgress(percent, remaining, 15000));
    EXPECT_EQ(percent, -7) << "outputs untouched once the estimate is used up";

    // No pair: the first update is over at once, without dividing by zero.
    EvaluateProcessData none;
    // A second argument of 0 gives an estimate of 0, so the first update reports the end instead
    // of computing a percentage of nothing.
    none.InitProcessData(3, 0);
    EXPECT_EQ(none.totalProgress, 0U);
    EXPECT_TRUE(none.UpdateProgress(percent, remaining, 33));

    // The pass time-out fires at the 122nd step of 33 ms and starts over.
    int ticks = 0;
    // The limit is 4000: after 121 steps of 33 the total is 3993, still below it, and the 122nd
    // step makes 4026 and fires. Firing also resets the counter to 0.
    while (!data.UpdateOverTimes(33)) {
        ++ticks;
    }
    EXPECT_EQ(ticks + 1, 122);
    EXPECT_EQ(data.overTimes, 0U);

    data.decodeNums = 3;
    // With decodeNums at 3 the third finished channel completes the round. That call returns true
    // and sets the counter back to 0 for the next round.
    EXPECT_FALSE(data.UpdateFinishedNums());
    EXPECT_FALSE(data.UpdateFinishedNums());
    EXPECT_TRUE(data.UpdateFinishedNums());
    EXPECT_EQ(data.finishedNums.load(), 0);
    data.finishedNums = 2;
    data.overTimes = 99;
    // Clear resets both the finished-channel count and the time-out counter, so a new pass starts
    // from zero whatever the previous pass left.
    data.Clear();
    EXPECT_EQ(data.finishedNums.load(), 0);
    EXPECT_EQ(data.overTimes, 0U);
}

TEST(EvaluateHelper, TablesMatchByteForByte)
{
    EvaluateHelper helper;
    // The UTF-8 form must match byte for byte. The size counts UTF-16 units, so the three trailing
    // bytes count as one unit after the ten letters, giving 11.
    EXPECT_EQ(helper.stateTexts[STATE_EVALUATING].toUtf8(), QByteArray("Evaluating\xE2\x80\xA6"));
    EXPECT_EQ(helper.stateTexts[STATE_EVALUATING].size(), 11);
    // Format texts are looked up exactly: a capital letter or a missing blank finds nothing.
    EXPECT_EQ(helper.formatTypes.count("1080p | 30 fps"), 1U);
    EXPECT_EQ(helper.formatTypes.count("1080P | 30 fps"), 0U);
    EXPECT_EQ(helper.formatTypes.count("1080p |30 fps"), 0U);
    // Every entry of formatTexts must map back through formatTypes to its own format, so the two
    // tables stay inverse.
    for (const auto& text : helper.formatTexts) {
        EXPECT_EQ(helper.formatTypes.at(text.second), text.first);
    }
    EXPECT_EQ(helper.streamFileNames[FORMAT_4K_30FPS], "4k_30hz_data.h265");
    EXPECT_EQ(helper.decoderNames[DECODER_NVIDIA_HARDWARE], "NVIDIA Hardware Decoder");
}

// ---------------------------------------------------------------------------------------
// Loader

// A NAL unit behind a four-byte (or three-byte) start code with a little payload.
void AppendUnit(Bytes& bytes, uint8_t header, bool fourByteStart = true, uint8_t fill = 0x55)
{
    // Each unit is 9 bytes with the four-byte start code and 8 with the three-byte one: the start
    // code, the header byte, 0x01 and three fill bytes. The packet checks below rely on the 9.
    if (fourByteStart) {
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), {0, 0, 1, header, 0x01, fill, fill, fill});
}

// A key frame (VPS, SPS, PPS, IDR slice) followed by `trailing` trailing pictures.
Bytes MakeSample(int trailing, bool withVps = true, bool fourByteStart = true)
{
    Bytes bytes;
    // Without the key-frame units the sample holds only trailing pictures, which the loader must
    // reject even when there are 30 of them.
    if (withVps) {
        AppendUnit(bytes, 0x40, fourByteStart);
        AppendUnit(bytes, 0x42, fourByteStart);
        AppendUnit(bytes, 0x44, fourByteStart);
        AppendUnit(bytes, 0x26, fourByteStart);
    }
    for (int i = 0; i < trailing; ++i) {
        // The fill is the picture's index, so each trailing packet can be told apart in the byte
        // comparisons.
        AppendUnit(bytes, 0x02, fourByteStart, static_cast<uint8_t>(i));
    }
    return bytes;
}

class LoaderRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The loader expects its samples under this fixed sub-path of the root. The fixture
        // creates the directory so each case only has to write the file.
        root = dir.path().toStdString() + "/";
        sampleDir = root + "tarnview/share/tarnview/media/video_data/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sampleDir)));
    }
    // Turns a list of formats into the loader's request queue, with 0 as the first element of each
    // pair.
    std::queue<std::pair<int, int>> Requests(std::vector<int> formats)
    {
        std::queue<std::pair<int, int>> q;
        for (int f : formats) {
            q.push({0, f});
        }
        return q;
    }
    QTemporaryDir dir;
    std::string root;
    std::string sampleDir;
};

TEST_F(LoaderRoot, AcceptsOnlyOneKeyFrameAndThirtyPacketStarts)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool loads;
    };
    Bytes leading = {0x00, 0x00, 0x01, 0x26, 0x99, 0x00, 0x00, 0x00, 0x01, 0x4E, 0x01, 0x07};
    Bytes withLeading = leading;
    const Bytes sample = MakeSample(29);
    withLeading.insert(withLeading.end(), sample.begin(), sample.end());
    // Loading succeeds only with exactly 30 packets. The key frame's four units make one packet,
    // so MakeSample(29) gives 30, while 28 or 30 trailing pictures give 29 or 31. Three-byte start
    // codes, a stream with no key frame and an empty file all fail. On failure the checker holds
    // false and the format's packet list stays empty.
    const std::vector<Case> cases = {
        {"30 starts", MakeSample(29), true},
        {"29 starts", MakeSample(28), false},
        {"31 starts", MakeSample(30), false},
        {"30 trailing pictures, no parameter set", MakeSample(30, false), false},
        {"three-byte start codes", MakeSample(29, true, false), false},
        {"bytes before the first start", withLeading, true},
        {"empty file", Bytes(), false},
    };
    for (const Case& c : cases) {
        // Every case writes the same file name, and a new loader is made for it, so no earlier
        // case's load is reused from memory.
        WriteBytes(sampleDir + "1080p_30hz_data.h265", c.bytes);
        VideoStreamLoader loader;
        loader.Initialize(root);
        EXPECT_EQ(loader.Load(Requests({FORMAT_1080P_30FPS})), c.loads) << c.name;
        EXPECT_EQ(loader.GetDataLoadChecker().at(FORMAT_1080P_30FPS), c.loads) << c.name;
        EXPECT_EQ(loader.GetVideoStream(FORMAT_1080P_30FPS).size(), c.loads ? 30U : 0U) << c.name;
    }

    // The key-frame packet carries the parameter sets and the key picture; each other
    // packet one trailing picture; leading bytes belong to no packet.
    WriteBytes(sampleDir + "1080p_30hz_data.h265", withLeading);
    VideoStreamLoader loader;
    loader.Initialize(root);
    ASSERT_TRUE(loader.Load(Requests({FORMAT_1080P_30FPS})));
    const auto& packets = loader.GetVideoStream(FORMAT_1080P_30FPS);
    // The first packet is the first 36 bytes of the sample: four units of nine bytes each. Nothing
    // from the leading bytes comes before them.
    EXPECT_EQ(packets[0], Bytes(sample.begin(), sample.begin() + 4 * 9));
    // The first trailing picture, with a fill of 0 from its index.
    EXPECT_EQ(packets[1], Bytes({0, 0, 0, 1, 0x02, 0x01, 0, 0, 0}));
    EXPECT_EQ(packets[29], Bytes(sample.end() - 9, sample.end()));
}

TEST_F(LoaderRoot, ReadsAFormatOnceAndNamesEveryFailure)
{
    const std::string path = sampleDir + "1080p_30hz_data.h265";
    WriteBytes(path, MakeSample(29));
    VideoStreamLoader loader;
    loader.Initialize(root);

    // Both formats requested, the 4k file missing: every request is processed.
    testing::internal::CaptureStdout();
    // The 4k file is missing, yet the duplicate 1080p request after it is still handled. One
    // failure makes the whole load false, and the log names the full path that could not be
    // opened.
    EXPECT_FALSE(loader.Load(Requests({FORMAT_1080P_30FPS, FORMAT_4K_30FPS, FORMAT_1080P_30FPS})));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Error][QbxVision] Failed to open " + sampleDir + "4k_30hz_data.h265"), std::string::npos)
        << log;
    const std::map<FormatType, bool> expected = {{FORMAT_1080P_30FPS, true}, {FORMAT_4K_30FPS, false}};
    EXPECT_EQ(loader.GetDataLoadChecker(), expected);

    // A later load of the same format answers from memory, even with the file gone.
    std::remove(path.c_str());
    // The file is deleted before this load, so success here shows that a format loaded once is
    // served from memory.
    EXPECT_TRUE(loader.Load(Requests({FORMAT_1080P_30FPS})));
    EXPECT_EQ(loader.GetVideoStream(FORMAT_1080P_30FPS).size(), 30U);

    // An empty request queue clears the checker and succeeds.
    EXPECT_TRUE(loader.Load(Requests({})));
    EXPECT_TRUE(loader.GetDataLoadChecker().empty());

    // A format asked for before it was loaded leaves an empty list behind; that list
    // is no stream, so the next load still reads the file.
    VideoStreamLoader early;
    early.Initialize(root);
    EXPECT_TRUE(early.GetVideoStream(FORMAT_4K_30FPS).empty());
    EXPECT_FALSE(early.Load(Requests({FORMAT_4K_30FPS})));
    WriteBytes(sampleDir + "4k_30hz_data.h265", MakeSample(29));
    EXPECT_TRUE(early.Load(Requests({FORMAT_4K_30FPS})));
    EXPECT_EQ(early.GetVideoStream(FORMAT_4K_30FPS).size(), 30U);

    // Without a root nothing loads and the checker keeps its content.
    VideoStreamLoader none;
    // With an empty root the load fails. The loader is not checked further.
    none.Initialize("");
    EXPECT_FALSE(none.Load(Requests({FORMAT_1080P_30FPS})));
}

TEST(VideoStreamLoader, InstalledSamplesLoadAsThirtyPackets)
{
    VideoStreamLoader loader;
    loader.Initialize(kRoot);
    std::queue<std::pair<int, int>> requests;
    requests.push({0, FORMAT_1080P_30FPS});
    requests.push({0, FORMAT_4K_30FPS});
    ASSERT_TRUE(loader.Load(requests));
    for (FormatType format : {FORMAT_1080P_30FPS, FORMAT_4K_30FPS}) {
        const auto& packets = loader.GetVideoStream(format);
        ASSERT_EQ(packets.size(), 30U);
        // The installed samples follow the same layout as MakeSample: the first packet begins with
        // the four-byte start code and 0x40, and every later packet with 0x02.
        EXPECT_EQ(Bytes(packets[0].begin(), packets[0].begin() + 5), Bytes({0, 0, 0, 1, 0x40}));
        for (size_t i = 1; i < packets.size(); ++i) {
            EXPECT_EQ(Bytes(packets[i].begin(), packets[i].begin() + 5), Bytes({0, 0, 0, 1, 0x02})) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Frame converter

std::shared_ptr<YuvTextureData> StampedFrame(double seconds, uint32_t seq)
{
    // Only the header's stamp and sequence number are set. The queue tests compare frames by
    // pointer, so the pixel data is never used.
    auto frame = std::make_shared<YuvTextureData>();
    std_msgs::Header header;
    header.stamp = ros::Time(seconds);
    header.seq = seq;
    frame->SetFrameHeader(header);
    return frame;
}

TEST(ImageConvert, QueueKeepsThirtyAndRestartsOnAnEarlierStamp)
{
    tarnview_test::RvizTestHost::Get();
    // Not initialised: no thread takes frames out, so the queue can be looked at.
    ImageConvert convert;
    // Thirty-one frames with equal stamps overflow a queue of 30. The oldest frame is dropped, so
    // the front becomes frames[1].
    std::vector<std::shared_ptr<YuvTextureData>> frames;
    for (uint32_t i = 0; i < 31; ++i) {
        frames.push_back(StampedFrame(0.0, i));  // equal (zero) stamps, as the evaluation's
        convert.SaveImageToCache(frames.back());
    }
    auto queued = convert.GetQueuedFrames();
    ASSERT_EQ(queued.size(), 30U);
    EXPECT_EQ(queued.front(), frames[1]) << "the 31st frame drops the first";
    EXPECT_EQ(queued.back(), frames[30]);

    ImageConvert stamped;
    stamped.SaveImageToCache(StampedFrame(5.0, 1));
    stamped.SaveImageToCache(StampedFrame(6.0, 2));
    stamped.SaveImageToCache(StampedFrame(6.0, 3));
    // A stamp equal to the previous one is not treated as going backwards, so all three frames
    // stay.
    EXPECT_EQ(stamped.GetQueuedFrames().size(), 3U) << "equal stamps never restart the queue";
    const auto earlier = StampedFrame(4.0, 4);
    // A stamp earlier than the last restarts the queue, so only this frame remains.
    stamped.SaveImageToCache(earlier);
    queued = stamped.GetQueuedFrames();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued.front(), earlier);
}

TEST(ImageConvert, ThreadTakesFramesAndDestructionJoinsAtOnce)
{
    tarnview_test::RvizTestHost::Get();
    auto convert = std::make_unique<ImageConvert>();
    // Initialize starts the thread that takes frames out of the queue. The wait shows the frame is
    // taken within 2000 ms.
    ASSERT_TRUE(convert->Initialize());
    convert->SaveImageToCache(StampedFrame(0.0, 1));
    EXPECT_TRUE(tarnview_test::WaitForCondition([&] { return convert->GetQueuedFrames().empty(); }, 2000));
    // The thread now waits on an empty queue.
    const auto start = Clock::now();
    // The thread is blocked on an empty queue here. The destructor must wake it and join within a
    // second.
    convert.reset();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1000);
}

// ---------------------------------------------------------------------------------------
// Channel

std::vector<Bytes> InstalledPackets(FormatType format)
{
    VideoStreamLoader loader;
    loader.Initialize(kRoot);
    std::queue<std::pair<int, int>> requests;
    requests.push({0, format});
    // EXPECT rather than ASSERT, since this helper returns a value. A failed load gives an empty
    // list, and each caller's size ASSERT then stops the test.
    EXPECT_TRUE(loader.Load(requests));
    return loader.GetVideoStream(format);
}

// Counts the reports of a channel as they arrive on the GUI thread.
struct Reports {
    // The counters are atomic because the wait predicates read them while the connected lambda
    // increments them.
    std::atomic<int> successes {0};
    std::atomic<int> failures {0};
    void Watch(DecodePerformanceEvaluate& channel)
    {
        // The signal is declared on EvaluationChannel, so the connection goes through that class.
        // Each report adds to one of the two counters, depending on its flag.
        QObject::connect(&channel, &EvaluationChannel::DecodeThreadFinished, [this](bool ok) {
            (ok ? successes : failures)++;
        });
    }
};

TEST(DecodePerformanceEvaluate, PlaysTheSampleThreeTimesAtThirtyFramesPerSecond)
{
    tarnview_test::RvizTestHost::Get();
    const std::vector<Bytes> packets = InstalledPackets(FORMAT_1080P_30FPS);
    ASSERT_EQ(packets.size(), 30U);

    DecodePerformanceEvaluate channel;
    Reports reports;
    reports.Watch(channel);
    const auto start = Clock::now();
    // The third argument is the number of loops over the 30 packets, 90 packets in all.
    ASSERT_TRUE(channel.Initialize(DECODER_SOFTWARE, packets, 3));
    // The GUI side of the display path runs as the manager's update timer drives it.
    uint32_t uploads = 0;
    ASSERT_TRUE(tarnview_test::WaitForCondition(
        [&] {
            // Each poll runs the GUI-side conversion once, so the display path advances while the
            // test waits for the report.
            channel.ConvertImage();
            const auto& texture = channel.GetImageConvert().GetImageTexture();
            // An upload is counted only when the texture exists, with a width above zero, and is
            // no larger than 234 by 182.
            if (texture.GetWidth() <= 234 && texture.GetHeight() <= 182 && texture.GetWidth() > 0) {
                ++uploads;
            }
            return reports.successes.load() > 0;
        },
        20000));
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Further event processing lets any late report arrive, so a second success or a failure would
    // still be counted.
    tarnview_test::ProcessEventsFor(200);
    EXPECT_EQ(reports.successes.load(), 1);
    EXPECT_EQ(reports.failures.load(), 0);
    // The 90th packet is pushed 89 intervals after the first.
    EXPECT_GE(channel.GetDecodeThreadTime(), 979.0);
    EXPECT_LE(channel.GetDecodeThreadTime(), wall / 3.0 + 1.0);
    EXPECT_GT(channel.GetTotalOneFrameTimes(), 0.0);
    EXPECT_LT(channel.GetTotalOneFrameTimes(), wall);

    // The pictures reached the texture: read it back once.
    const auto& texture = channel.GetImageConvert().GetImageTexture();
    EXPECT_GT(uploads, 0U);
    ASSERT_LE(texture.GetWidth(), 234U);
    ASSERT_LE(texture.GetHeight(), 182U);
    Ogre::TexturePtr ogre = texture.GetTexture();
    ASSERT_TRUE(ogre);
    // The texture is read back as 8-bit RGBA whatever its internal format, so the buffer size and
    // the byte comparison below do not depend on it.
    std::vector<uint8_t> pixels(Ogre::PixelUtil::getMemorySize(ogre->getWidth(), ogre->getHeight(), 1,
                                                               Ogre::PF_BYTE_RGBA));
    Ogre::PixelBox box(ogre->getWidth(), ogre->getHeight(), 1, Ogre::PF_BYTE_RGBA, pixels.data());
    ogre->getBuffer()->blitToMemory(box);
    // The scene has a bright box and waves: the picture is anything but flat.
    const auto [low, high] = std::minmax_element(pixels.begin(), pixels.end());
    // The spread is measured over all bytes, alpha included; a spread above 100 rules out a single
    // flat colour.
    EXPECT_GT(*high - *low, 100) << "a decoded picture, not a flat placeholder";
}

TEST(DecodePerformanceEvaluate, CountsDecodeCallsNotPicturesAndFailsOnceOnAGarbledPacket)
{
    tarnview_test::RvizTestHost::Get();
    std::vector<Bytes> packets = InstalledPackets(FORMAT_1080P_30FPS);
    ASSERT_EQ(packets.size(), 30U);
    Bytes& garbled = packets[3];
    // Bytes 0 to 5 stay intact: the four-byte start code and the two bytes after it. Every later
    // byte goes through a multiply-add, so the packet still frames correctly but its payload no
    // longer decodes.
    for (size_t i = 6; i < garbled.size(); ++i) {
        garbled[i] = static_cast<uint8_t>(garbled[i] * 37 + 11);
    }
    DecodePerformanceEvaluate channel;
    Reports reports;
    reports.Watch(channel);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(channel.Initialize(DECODER_SOFTWARE, packets, 2));
    const bool ended = tarnview_test::WaitForCondition([&] { return reports.failures.load() > 0; }, 8000);
    // Long enough for the rest of two loops, had the run gone on.
    tarnview_test::ProcessEventsFor(2200);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended);
    // A decode error ends the run with exactly one failure report and no success.
    EXPECT_EQ(reports.failures.load(), 1);
    EXPECT_EQ(reports.successes.load(), 0);
}

TEST(DecodePerformanceEvaluate, DestructionRightAfterStartReturnsAtOnce)
{
    tarnview_test::RvizTestHost::Get();
    const std::vector<Bytes> packets = InstalledPackets(FORMAT_1080P_30FPS);
    auto channel = std::make_unique<DecodePerformanceEvaluate>();
    ASSERT_TRUE(channel->Initialize(DECODER_SOFTWARE, packets, 3));
    // The reader would deliver its 90 packets for another 2.9 s; destruction waits at
    // most for the one Decode call under way (bounded loosely for a loaded machine).
    const auto start = Clock::now();
    // Destruction comes right after Initialize, while the reader still has most of the 90 packets
    // to deliver, and must not wait for them.
    channel.reset();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1000);
}

TEST(DecodePerformanceEvaluate, HardwareKindsAreUnavailableHere)
{
    tarnview_test::RvizTestHost::Get();
    DecodePerformanceEvaluate channel;
    std::map<int, bool> availability = {{2, true}, {7, true}};
    testing::internal::CaptureStdout();
    // The check writes an entry for each of the keys 0, 1 and 2, and here only 0 comes back true.
    // It overwrites the true already given for 2 and leaves an unknown key such as 7 untouched.
    channel.CheckDecoderDevice(availability);
    testing::internal::GetCapturedStdout();
    const std::map<int, bool> expected = {{0, true}, {1, false}, {2, false}, {7, true}};
    EXPECT_EQ(availability, expected);

    // A channel of an unavailable kind does not start.
    const std::vector<Bytes> packets = InstalledPackets(FORMAT_1080P_30FPS);
    for (int kind : {DECODER_INTEL_HARDWARE, DECODER_NVIDIA_HARDWARE}) {
        DecodePerformanceEvaluate hardware;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(hardware.Initialize(kind, packets, 3)) << kind;
        testing::internal::GetCapturedStdout();
    }
    // Nor does one without a full loop of packets.
    DecodePerformanceEvaluate shortList;
    // Five packets are less than the 30 of one loop, so even the software kind refuses to start.
    EXPECT_FALSE(shortList.Initialize(DECODER_SOFTWARE, std::vector<Bytes>(packets.begin(), packets.begin() + 5), 3));
}

// ---------------------------------------------------------------------------------------
// Records file

const char* const kValidRecords = R"({
    "Software Decoder": [
        {"video_format": "1080p | 30 fps", "number_of_decode_channels": 6},
        {"video_format": "4k | 30 fps", "number_of_decode_channels": 2}
    ],
    "Intel Hardware Decoder": [
        {"video_format": "1080p | 30 fps", "number_of_decode_channels": -3},
        {"video_format": "4k | 30 fps", "number_of_decode_channels": -3}
    ],
    "NVIDIA Hardware Decoder": [
        {"video_format": "1080p | 30 fps", "number_of_decode_channels": -2},
        {"video_format": "4k | 30 fps", "number_of_decode_channels": -2}
    ]
})";

class RecordsRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture creates the config directory, so each case varies only the file's contents.
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "config")));
        // The records live at this fixed path under the root.
        path = root + "config/decode_evaluate_record.json";
    }
    QTemporaryDir dir;
    std::string root;
    std::string path;
};

TEST_F(RecordsRoot, ReadingTable)
{
    using Records = EvaluateHistory::Records;
    std::string valid = kValidRecords;
    // Replaces the first occurrence in a copy of the valid text. The searched text must occur, or
    // find's npos would make replace throw.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool parses;
        Records records;
        bool evaluated;
    };
    // Records map a decoder index to a map from format index to channel count. Software, Intel and
    // NVIDIA are 0, 1 and 2, and 1080p and 4k are 0 and 1, matching the order in the JSON.
    const Records all = {{0, {{0, 6}, {1, 2}}}, {1, {{0, -3}, {1, -3}}}, {2, {{0, -2}, {1, -2}}}};
    const Records softwareAndIntel = {{0, {{0, 6}, {1, 2}}}, {1, {{0, -3}, {1, -3}}}};
    // Keeps everything before the NVIDIA member and closes the object with that member's array
    // left empty.
    const std::string nvidiaEmpty =
        valid.substr(0, valid.find("\"NVIDIA Hardware Decoder\"")) + "\"NVIDIA Hardware Decoder\": []\n}";
    std::string onlyNegatives = replace("\"number_of_decode_channels\": 6", "\"number_of_decode_channels\": -1");
    // The 30 characters are the quoted 25-letter name (27), the colon, the blank and the digit 2.
    // This first match is the software 4k entry, since the hardware entries read ": -".
    onlyNegatives.replace(onlyNegatives.find("\"number_of_decode_channels\": 2"), 30,
                          "\"number_of_decode_channels\": -2");
    std::string oneZero = onlyNegatives;
    // 31 characters, for the extra minus sign. The first "-2" is now the software 4k value, so it
    // becomes 0.
    oneZero.replace(oneZero.find("\"number_of_decode_channels\": -2"), 31, "\"number_of_decode_channels\": 0");
    // The parse result is false when a decoder member is missing, its array is empty, or a format
    // text is unknown. Decoders read before that point keep their records, and nothing after it is
    // read. A value that is not a 32-bit integer, or an element that is not an object, is skipped
    // without failing. Evaluated is true when at least one count is zero or above.
    const std::vector<Case> cases = {
        {"valid", valid, true, all, true},
        {"empty NVIDIA array", nvidiaEmpty, false, softwareAndIntel, true},
        {"no Intel member", replace("\"Intel Hardware Decoder\"", "\"Intel Decoder\""), false,
         {{0, {{0, 6}, {1, 2}}}}, true},
        {"unknown format text ends the decoder", replace("\"4k | 30 fps\", \"number_of_decode_channels\": 2",
                                                         "\"4K | 30 fps\", \"number_of_decode_channels\": 2"),
         false, {{0, {{0, 6}}}}, true},
        {"2.5 skipped", replace("\"number_of_decode_channels\": 2", "\"number_of_decode_channels\": 2.5"), true,
         {{0, {{0, 6}}}, {1, {{0, -3}, {1, -3}}}, {2, {{0, -2}, {1, -2}}}}, true},
        {"a string skipped", replace("\"number_of_decode_channels\": 6", "\"number_of_decode_channels\": \"6\""),
         true, {{0, {{1, 2}}}, {1, {{0, -3}, {1, -3}}}, {2, {{0, -2}, {1, -2}}}}, true},
        {"beyond 32 bits skipped", replace("\"number_of_decode_channels\": 6", "\"number_of_decode_channels\": 4294967296"),
         true, {{0, {{1, 2}}}, {1, {{0, -3}, {1, -3}}}, {2, {{0, -2}, {1, -2}}}}, true},
        {"non-object element skipped", replace("\"Software Decoder\": [", "\"Software Decoder\": [7, \"x\", null,"),
         true, all, true},
        {"only negatives", onlyNegatives, true, {{0, {{0, -1}, {1, -2}}}, {1, {{0, -3}, {1, -3}}}, {2, {{0, -2}, {1, -2}}}},
         false},
        {"one zero", oneZero, true, {{0, {{0, -1}, {1, 0}}}, {1, {{0, -3}, {1, -3}}}, {2, {{0, -2}, {1, -2}}}}, true},
        {"root not an object", "[1, 2]", false, {}, false},
        {"not JSON", "{", false, {}, false},
    };
    for (const Case& c : cases) {
        WriteText(path, c.text);
        EvaluateHistory history;
        // A fresh history is made for each case, so records never carry over from an earlier text.
        history.Initialize(root);
        testing::internal::CaptureStdout();
        EXPECT_EQ(history.ParseConfigFile(), c.parses) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(history.GetEvaluateRecords(), c.records) << c.name;
        EXPECT_EQ(history.GetIsEvaluated(), c.evaluated) << c.name;
    }
}

std::string Compact(const std::string& text)
{
    rapidjson::Document document;
    // Parsing and writing again without whitespace compares only content and member order, not
    // layout.
    document.Parse(text.c_str());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

TEST_F(RecordsRoot, WritingKeepsEverythingButTheValues)
{
    // Unknown members before and after, an extra member inside an element, a one-element
    // NVIDIA array, a non-object element in the Intel array and a stale 4k value.
    const std::string before = R"({
        "comment": "kept",
        "Software Decoder": [
            {"video_format": "1080p | 30 fps", "extra": true, "number_of_decode_channels": -2},
            {"video_format": "4k | 30 fps", "number_of_decode_channels": -1}
        ],
        "Intel Hardware Decoder": ["odd", {"video_format": "4k | 30 fps", "number_of_decode_channels": -2}],
        "NVIDIA Hardware Decoder": [{"video_format": "1080p | 30 fps", "number_of_decode_channels": -2}],
        "zzz": [1, 2]
    })";
    // Before the write every count is negative, so the history reads as not evaluated.
    WriteText(path, before);
    EvaluateHistory history;
    history.Initialize(root);
    ASSERT_TRUE(history.ParseConfigFile());
    EXPECT_FALSE(history.GetIsEvaluated());
    // No 4k record for the software decoder: -2 is written there.
    history.SetEvaluateRecords({{0, {{0, 7}}}, {1, {{0, 3}, {1, 4}}}, {2, {{0, 5}, {1, 6}}}});
    // A successful write also sets the evaluated flag from the new, non-negative counts.
    ASSERT_TRUE(history.WriteConfigFile());
    EXPECT_TRUE(history.GetIsEvaluated());
    const std::string after = R"({
        "comment": "kept",
        "Software Decoder": [
            {"video_format": "1080p | 30 fps", "extra": true, "number_of_decode_channels": 7},
            {"video_format": "4k | 30 fps", "number_of_decode_channels": -2}
        ],
        "Intel Hardware Decoder": ["odd", {"video_format": "4k | 30 fps", "number_of_decode_channels": 4}],
        "NVIDIA Hardware Decoder": [{"video_format": "1080p | 30 fps", "number_of_decode_channels": 5}],
        "zzz": [1, 2]
    })";
    const std::string written = ReadText(path);
    EXPECT_EQ(Compact(written), Compact(after)) << written;
    // The file is pretty-printed with four-blank indents, which the compact comparison cannot see.
    EXPECT_NE(written.find("\n    \"comment\""), std::string::npos) << "pretty-printed with 4 blanks";

    // A missing file is never created.
    const std::string otherRoot = root + "other/";
    EvaluateHistory missing;
    testing::internal::CaptureStdout();
    // Under this root neither the directory nor the file exists. Parsing fails, writing fails, and
    // nothing is created on disk.
    missing.Initialize(otherRoot);
    EXPECT_FALSE(missing.ParseConfigFile());
    missing.SetEvaluateRecords({{0, {{0, 1}}}});
    EXPECT_FALSE(missing.WriteConfigFile());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(QDir(QString::fromStdString(otherRoot)).exists());
    EXPECT_FALSE(missing.GetIsEvaluated());
}

TEST_F(RecordsRoot, EmptyRootNeverTouchesTheDisk)
{
    EvaluateHistory history;
    testing::internal::CaptureStdout();
    // An empty root leaves no file path. Parse and write both fail without printing anything, not
    // even a failed open.
    history.Initialize("");
    EXPECT_FALSE(history.ParseConfigFile());
    history.SetEvaluateRecords({{0, {{0, 1}}}});
    EXPECT_FALSE(history.WriteConfigFile());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "") << "not even a failed look-up";
    EXPECT_TRUE(history.GetFilePath().empty());
}

TEST(EvaluateHistory, InstalledFileHoldsEveryPair)
{
    EvaluateHistory history;
    history.Initialize(kRoot);
    ASSERT_TRUE(history.ParseConfigFile());
    // Every decoder with both formats (an evaluation run in this tree may have set values).
    const auto& records = history.GetEvaluateRecords();
    // The installed file has all three decoders, each with both formats. Only the shape is
    // checked, because an evaluation run may have changed the counts.
    ASSERT_EQ(records.size(), 3U);
    for (const auto& decoder : records) {
        EXPECT_EQ(decoder.second.size(), 2U) << decoder.first;
    }
}

} // namespace

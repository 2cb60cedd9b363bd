// The server's mechanics in-process, over real sockets, with converters of the test's own plugged
// into the connection table: queue bounds, worker behaviour, removal, descriptor numbers and the
// way converters write back to their client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "converter/converter_factory.h"
#include "converter/pub_converter.h"
#include "server/client_sockets.h"
#include "server/tcp_server.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarn_test::TestClient;

// Packet type of every packet sent here; the converter creator ignores the type, so each one
// reaches a TestConverter.
constexpr uint32_t POINT = 4;

// The four-byte body that Convert copies back into its index; each test compares the converted
// indexes with the values passed here.
std::vector<uint8_t> IndexBody(uint32_t index)
{
    return tarn_test::BodyWriter().U32(index).Get();
}

// What the test converters saw, shared with the test.
struct Record {
    // Guards every field below except destroyed; Convert waits on condition with it, which
    // releases it while blocked at the gate.
    std::mutex mutex;
    std::condition_variable condition;
    // Indexes in the order they were converted; 1000 and 1001 throw before they are added, so they
    // never appear.
    std::vector<uint32_t> converted;
    // The server socket of each Convert call, recorded before the gate, so calls that later throw
    // are listed too.
    std::vector<int> sockets;
    // While false, every Convert blocks after recording its socket; tests set it false before
    // their first packet and reopen it with Open.
    bool gateOpen = true;
    // True from just before a Convert blocks at the gate until the gate opens; tests wait on it to
    // know the worker is held.
    bool inConvert = false;
    // Counted by each TestConverter destructor, outside the mutex.
    std::atomic<int> destroyed {0};

    // Checks done under the mutex at each notify and returns its final value, so a timeout yields
    // false.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    }
    // Wakes every waiter; TearDown calls it so that no worker is left blocked in Convert while
    // Stop runs.
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        condition.notify_all();
    }
};

// Records each body's index; waits at a gate the test can close; throws for indexes 1000 (a
// standard exception) and 1001 (anything else).
class TestConverter : public Tarn::PubConverter {
public:
    TestConverter(std::shared_ptr<Record> record, const Tarn::ConverterSetup& setup)
        : PubConverter(setup), record_(std::move(record))
    {
    }
    ~TestConverter() override { ++record_->destroyed; }

    int Convert(const uint8_t*& buffer, uint32_t length) override
    {
        uint32_t index = 0;
        // Copies at most four bytes, so a shorter body cannot be read past its end; the bytes it
        // does not fill stay zero.
        std::memcpy(&index, buffer, std::min<uint32_t>(length, 4));
        std::unique_lock<std::mutex> lock(record_->mutex);
        record_->sockets.push_back(GetSocket());
        record_->inConvert = true;
        // Wakes a test waiting for inConvert before this call blocks.
        record_->condition.notify_all();
        record_->condition.wait(lock, [&] { return record_->gateOpen; });
        record_->inConvert = false;
        // The throws come after inConvert is cleared, and unique_lock releases the mutex as the
        // exception leaves, so the next call finds the gate state as usual.
        if (index == 1000) {
            throw std::runtime_error("boom in converter");
        }
        if (index == 1001) {
            throw 42;
        }
        // Sending 1, 1000, 2, 1001 and 3 therefore leaves 1, 2 and 3 here.
        record_->converted.push_back(index);
        record_->condition.notify_all();
        return 0;
    }

private:
    std::shared_ptr<Record> record_;
};

// Captures what the process writes on standard output (where the logger writes).
class StdoutCapture {
public:
    StdoutCapture()
    {
        // One file per process id, under TARN_TEST_WORKDIR or /tmp, so test processes running side
        // by side do not share a file.
        path_ = std::string(std::getenv("TARN_TEST_WORKDIR") ? std::getenv("TARN_TEST_WORKDIR") : "/tmp") +
                "/stdout_" + std::to_string(::getpid()) + ".log";
        // Flushes first, so output buffered before the redirect goes to the real standard output.
        std::fflush(stdout);
        // Keeps the original standard output so the destructor can restore it.
        saved_ = ::dup(STDOUT_FILENO);
        // O_TRUNC empties a file left by an earlier test in the same process, since each SetUp
        // makes a new capture on the same path.
        const int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // Flushes so the last buffered lines reach the file, then puts the original descriptor back
    // and closes the saved copy.
    ~StdoutCapture()
    {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    // Rereads the whole file on every call, so it sees whatever the server has logged so far.
    std::string Text() const
    {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t Count(const std::string& text) const
    {
        const std::string all = Text();
        size_t n = 0;
        // The search resumes one character after each match, so overlapping matches count: "aa" in
        // "aaa" gives 2.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
    // Polls every 10 ms, rereading the file each time, until text occurs at least times times;
    // returns false once the deadline passes.
    bool WaitFor(const std::string& text, size_t times, int timeoutMs) const
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Count(text) < times) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    std::string path_;
    int saved_ = -1;
};

class ConnectionTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the capture and the server are made, so the server under test logs at Debug
        // level.
        setenv("QBX_TOOL_LOG_LEVEL", "Debug", 1);
        // The capture starts before the server, so every line the server logs lands in the file.
        capture_ = std::make_unique<StdoutCapture>();
        record_ = std::make_shared<Record>();
        Tarn::RegisterDataTypes();
        server_ = std::make_unique<Tarn::TcpServer>();
        // The lambda holds its own shared pointer, so Record outlives any converter that is still
        // alive after the fixture's member is reset.
        auto record = record_;
        // Every converter the server makes is a TestConverter sharing this Record, whatever its
        // type and topic.
        server_->GetNodeManager().SetConverterCreator(
            [record](uint32_t, const std::string&, const Tarn::ConverterSetup& setup) {
                return std::unique_ptr<Tarn::PubConverter>(new TestConverter(record, setup));
            });
        port_ = tarn_test::FreePort();
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_EQ(server_->Start("127.0.0.1", port_, true), 0);
    }

    void TearDown() override
    {
        // Opens the gate first, or Stop could wait on a worker held in Convert.
        record_->Open();
        server_->Stop();
        server_.reset();
        // Read before the capture is reset and printed after standard output is restored: until
        // then all output went to the file.
        const std::string captured = capture_->Text();
        capture_.reset();
        if (HasFailure()) {
            // Failure messages went to the capture as well.
            std::cout << "---- standard output of the test ----\n" << captured << std::flush;
        }
    }

    // A failed connect is recorded, but the test goes on with the unconnected client.
    TestClient Connect()
    {
        TestClient client;
        EXPECT_TRUE(client.Connect("127.0.0.1", port_));
        return client;
    }

    std::unique_ptr<StdoutCapture> capture_;
    std::shared_ptr<Record> record_;
    std::unique_ptr<Tarn::TcpServer> server_;
    uint16_t port_ = 0;
};

TEST_F(ConnectionTableTest, FullQueueDropsTheOldestWithAWarning)
{
    TestClient client = Connect();
    // Closed before the first packet, so its conversion holds the worker.
    record_->gateOpen = false;
    ASSERT_TRUE(client.SendPacket(POINT, "/q", IndexBody(0)));
    // Once packet 0 is inside Convert it has left the queue, so only packets 1 to 103 compete for
    // the queue.
    ASSERT_TRUE(record_->WaitFor([&] { return record_->inConvert; }, 5000));
    // The worker is held in the first conversion: 100 packets fill the queue, 3 more overflow it.
    for (uint32_t i = 1; i <= 103; ++i) {
        ASSERT_TRUE(client.SendPacket(POINT, "/q", IndexBody(i)));
    }
    const std::string warning =
        "[Warn][Comm] The data sending frequency is too fast for topic [/q]. Lower the data sending frequency.";
    ASSERT_TRUE(capture_->WaitFor(warning, 3, 5000)) << capture_->Text();
    record_->Open();
    ASSERT_TRUE(record_->WaitFor([&] { return record_->converted.size() == 101; }, 5000));
    std::vector<uint32_t> expected {0};
    // The oldest are dropped: 103 queued packets against a bound of 100 lose 1, 2 and 3, leaving 0
    // and then 4 to 103, 101 conversions in all.
    for (uint32_t i = 4; i <= 103; ++i) {
        expected.push_back(i);
    }
    std::lock_guard<std::mutex> lock(record_->mutex);
    EXPECT_EQ(record_->converted, expected);
    // Exactly one warning for each dropped packet.
    EXPECT_EQ(capture_->Count(warning), 3u);
}

TEST_F(ConnectionTableTest, ConverterExceptionIsLoggedAndTheWorkerGoesOn)
{
    TestClient client = Connect();
    // Each throwing index sits between good ones, so every later good index shows that the worker
    // converted again after an exception.
    for (uint32_t i : {1u, 1000u, 2u, 1001u, 3u}) {
        ASSERT_TRUE(client.SendPacket(POINT, "/x", IndexBody(i)));
    }
    ASSERT_TRUE(record_->WaitFor([&] { return record_->converted.size() == 3; }, 5000));
    {
        std::lock_guard<std::mutex> lock(record_->mutex);
        EXPECT_EQ(record_->converted, (std::vector<uint32_t> {1, 2, 3}));
    }
    const std::string text =
        "[Error][Comm] An unexpected exception occurs during service processing. Check whether the data is correct.";
    // For a std::exception, its message follows the fixed text; the throw 42 case ends the line
    // right after the fixed text.
    EXPECT_EQ(capture_->Count(text + " The exception information is as follows: boom in converter\n"), 1u)
        << capture_->Text();
    // The newline right after the fixed text matches only the line without exception information.
    EXPECT_EQ(capture_->Count(text + "\n"), 1u);
}

// Removing a client waits for the conversion in progress, then frees the waiting packets
// without converting them and deletes the converters.
TEST_F(ConnectionTableTest, RemovalWaitsForConversionAndDropsWaitingPackets)
{
    TestClient client = Connect();
    // A second client keeps one node connected after the removal, which the count checked below
    // shows.
    TestClient other = Connect();
    record_->gateOpen = false;
    ASSERT_TRUE(client.SendPacket(POINT, "/r", IndexBody(0)));
    ASSERT_TRUE(record_->WaitFor([&] { return record_->inConvert; }, 5000));
    for (uint32_t i = 1; i <= 5; ++i) {
        ASSERT_TRUE(client.SendPacket(POINT, "/r", IndexBody(i)));
    }
    // With two topics there are two converters, so removal must destroy both.
    ASSERT_TRUE(client.SendPacket(POINT, "/r2", IndexBody(9)));  // a second processor, held too
    // These sleeps only give the server time to read the packets and then see the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Neither converter is deleted while a conversion is still blocked.
    EXPECT_EQ(record_->destroyed.load(), 0);  // still converting
    record_->Open();
    // Two lines, one for each topic's processor.
    ASSERT_TRUE(capture_->WaitFor("Removed packet processor from socket [", 2, 5000)) << capture_->Text();
    // Two matches: one after the first client connects and one after it is removed with the other
    // client still there.
    EXPECT_TRUE(capture_->WaitFor("The number of connected visual application nodes is [1].", 2, 5000));
    EXPECT_EQ(record_->destroyed.load(), 2);
    std::lock_guard<std::mutex> lock(record_->mutex);
    EXPECT_LE(record_->converted.size(), 2u);  // packet 0 and, perhaps, the other topic's first
    // Packets 1 to 5 were freed without conversion, so none of them appears.
    EXPECT_NE(std::find(record_->converted.begin(), record_->converted.end(), 0u), record_->converted.end());
    for (uint32_t v : record_->converted) {
        EXPECT_TRUE(v == 0 || v == 9) << v;
    }
}

// Descriptor numbers past FD_SETSIZE (1024) are served like any other.
TEST_F(ConnectionTableTest, ClientsWithHighDescriptorNumbersAreServed)
{
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The hard limit must leave room for descriptors past 1100 plus the clients and the server's
    // sockets.
    if (limit.rlim_max < 1300) {
        GTEST_SKIP() << "descriptor limit too low";
    }
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> fillers;
    // New descriptors take the lowest free number, so once numbers up to 1100 are taken, both ends
    // of each connection get higher ones; O_CLOEXEC keeps these out of any process started
    // meanwhile.
    while (true) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
        if (fd >= 1100) {
            break;
        }
    }
    std::vector<TestClient> clients(3);
    for (size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(clients[i].Connect("127.0.0.1", port_));
        ASSERT_TRUE(clients[i].SendPacket(POINT, "/high", IndexBody(static_cast<uint32_t>(i))));
    }
    EXPECT_TRUE(record_->WaitFor([&] { return record_->converted.size() == 3; }, 5000)) << capture_->Text();
    {
        std::lock_guard<std::mutex> lock(record_->mutex);
        for (int socket : record_->sockets) {
            // These are the server-side numbers from GetSocket, which must be served past 1024.
            EXPECT_GT(socket, 1024);
        }
    }
    clients.clear();
    // A count of zero is logged once the server has removed all three clients.
    EXPECT_TRUE(capture_->WaitFor("The number of connected visual application nodes is [0].", 1, 5000));
    for (int fd : fillers) {
        ::close(fd);
    }
}

// A converter writes packets back on its client's socket from another thread, and can have the
// client removed; once removed, nothing more can be written to that descriptor number.
TEST_F(ConnectionTableTest, ConverterRepliesOnItsSocketAndRequestsRemoval)
{
    Tarn::ClientSockets& sockets = Tarn::ClientSockets::GetInstance();
    TestClient client = Connect();
    ASSERT_TRUE(client.SendPacket(POINT, "/relay", IndexBody(1)));
    ASSERT_TRUE(record_->WaitFor([&] { return !record_->sockets.empty(); }, 5000));
    // The server's descriptor number for this client, as the converter saw it.
    const int socket = record_->sockets.front();

    std::vector<uint8_t> body(300000);
    for (size_t i = 0; i < body.size(); ++i) {
        // Each byte is i * 7 truncated to eight bits, so a shifted or lost byte changes the
        // comparison below.
        body[i] = static_cast<uint8_t>(i * 7);
    }
    ssize_t sent = 0;
    // Sends on its own thread while the test reads, so a send that fills the socket buffer is
    // drained by ReadPacket.
    std::thread replier([&] { sent = sockets.SendPacket(socket, 4, "/reply", body.data(), body.size()); });
    tarn_test::ReceivedPacket reply;
    ASSERT_TRUE(client.ReadPacket(reply, 5000));
    replier.join();
    // Header plus body: 76 + 300000 = 300076 bytes for the "/reply" topic.
    EXPECT_EQ(sent, static_cast<ssize_t>(76 + body.size()));
    EXPECT_EQ(reply.type, 4u);
    EXPECT_EQ(reply.version, 1u);
    EXPECT_EQ(reply.topic, "/reply");
    EXPECT_EQ(reply.body, body);
    // A topic of 64 characters is refused with -1.
    EXPECT_EQ(sockets.SendPacket(socket, 4, std::string(64, 't'), body.data(), 10), -1);

    // A reply blocked on a client that reads nothing does not hold up the removal.
    std::atomic<bool> stop {false};
    // Sends until a send fails or stop is set; the client reads nothing, so the sends soon block.
    std::thread flooder([&] {
        while (!stop && sockets.SendPacket(socket, 4, "/flood", body.data(), body.size()) > 0) {
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Asked from the test thread while the flooder may be blocked inside SendPacket on the same
    // socket.
    sockets.RequestRemoval(socket);
    EXPECT_TRUE(capture_->WaitFor("The visual application node socket [" + std::to_string(socket) + "] exits.", 1,
                                  5000))
        << capture_->Text();
    stop = true;
    // The join returns only if the flooder's send ended once removal began, or if stop was seen
    // between sends.
    flooder.join();
    EXPECT_TRUE(client.WaitClosed(5000));
    // Cleared first, so a stale EBADF cannot pass the check.
    errno = 0;
    EXPECT_EQ(sockets.Send(socket, body.data(), 10), -1);
    EXPECT_EQ(errno, EBADF);
    // A request for a socket that is no client changes nothing.
    TestClient next = Connect();
    // A number far from any client's socket.
    sockets.RequestRemoval(socket + 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Two matches: one when the first client connected and one when next connected after the first
    // was removed.
    EXPECT_TRUE(capture_->WaitFor("The number of connected visual application nodes is [1].", 2, 1000));
    // Only the one real removal logged an exit.
    EXPECT_EQ(capture_->Count("] exits."), 1u);
}

// The listening thread does not die silently: what ends it is logged and reported through the
// failure handler (main turns that into a stop of the process with an error status).
TEST_F(ConnectionTableTest, ListeningThreadFailureIsReported)
{
    std::atomic<int> failures {0};
    server_->SetFailureHandler([&] { ++failures; });
    // Replaces SetUp's creator, so making a converter for /f throws on the listening thread.
    server_->GetNodeManager().SetConverterCreator(
        [](uint32_t, const std::string&, const Tarn::ConverterSetup&) -> std::unique_ptr<Tarn::PubConverter> {
            throw std::runtime_error("creator broke");
        });
    TestClient client = Connect();
    ASSERT_TRUE(client.SendPacket(POINT, "/f", IndexBody(1)));
    ASSERT_TRUE(capture_->WaitFor("[Error][Comm] An unexpected exception occurs during service processing. Check "
                                  "whether the data is correct. The exception information is as follows: creator broke",
                                  1, 5000));
    // Polls for up to 100 × 10 ms = 1 s, since the handler may run after the log line is written.
    for (int i = 0; i < 100 && failures == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The handler runs once for the single failure.
    EXPECT_EQ(failures.load(), 1);
    EXPECT_TRUE(server_->HasFailed());
    // Stopping still removes the client the thread left behind and closes its socket.
    server_->Stop();
    // Stop closes the client's socket even though the listening thread has ended.
    EXPECT_TRUE(client.WaitClosed(5000));
    EXPECT_TRUE(capture_->WaitFor("The listening thread is stopped.", 1, 1000));
}

}  // namespace

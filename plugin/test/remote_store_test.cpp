// The password store and the saved connections of the remote commands panel, on a private
// installation root named by "tarnPath".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ros/ros.h>
#include <rviz/config.h>

#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/connection.h"
#include "support/rviz_test_host.h"

namespace {

using tarnview::CipherHandler;
using tarnview::Connection;
using tarnview::ConnectionManager;

// Every log line of the suite, Verbose included, is checked for secrets.
const int kVerbose = ::setenv("QBX_TOOL_LOG_LEVEL", "Verbose", 1);
// The password encrypted in these tests; StopCapture fails the test if it appears in the log.
const char* const kPassword = "p4ss!x";

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Permission bits only. A failed stat leaves info zeroed, so a missing path reads as 0.
mode_t Mode(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Gives each test a fresh installation root, installation_N under the work directory, and points
// "tarnPath" at it. Key material from one test therefore never reaches another. Stdout is captured
// for the whole test and checked for secrets.
class RemoteStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kVerbose;
        tarnview_test::EnsureRosAndQt();
        ::umask(022);
        // Counts across the tests of the process, giving installation_1, installation_2 and so on.
        // The mkdir must succeed, so a leftover directory from an earlier run fails the test.
        static int counter = 0;
        const char* workdir = std::getenv("TARN_TEST_WORKDIR");
        root_ = std::string(workdir != nullptr ? workdir : ".") + "/installation_" + std::to_string(++counter) + "/";
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
        ros::NodeHandle().setParam("tarnPath", root_);
        testing::internal::CaptureStdout();
        capturing_ = true;
    }

    void TearDown() override { StopCapture(); }

    // Ends the capture at most once and returns the whole log so far. It can be called mid-test,
    // and several tests restart capturing afterwards. Each call re-runs the secret checks over
    // everything logged.
    std::string StopCapture()
    {
        if (capturing_) {
            capturing_ = false;
            log_ += testing::internal::GetCapturedStdout();
        }
        // No password, record or hexadecimal text ever reaches the log.
        EXPECT_EQ(log_.find(kPassword), std::string::npos);
        // Every record hex made through Encrypt, or added by a test, counts as a secret too.
        for (const std::string& secret : secrets_) {
            EXPECT_EQ(log_.find(secret), std::string::npos) << secret;
        }
        return log_;
    }

    // Decrypts into a buffer of the password buffer size. length is only read on success; a
    // failure returns an empty string, and ok reports the result when given.
    std::string Decrypt(const std::vector<unsigned char>& record, bool* ok = nullptr)
    {
        std::vector<unsigned char> buffer(tarnview::kPasswordBufferSize, 0);
        int length = -1;
        const bool result = Connection::cipherHandler.Decrypt(record, buffer.data(), buffer.size(), length);
        if (ok != nullptr) {
            *ok = result;
        }
        return result ? std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length)) : "";
    }

    // Encrypts the text and registers the record's hex, so the log check covers it.
    std::vector<unsigned char> Encrypt(const std::string& text)
    {
        std::vector<unsigned char> record;
        Connection::cipherHandler.Encrypt(text, record);
        secrets_.push_back(CipherHandler::BinaryToHex(record));
        return record;
    }

    // Path of one key-material file under the root's config/material directory.
    std::string Material(const std::string& name) const { return root_ + "config/material/" + name; }

    std::string root_;
    std::string log_;
    // Hex texts of records that must never appear in the log.
    std::vector<std::string> secrets_;
    bool capturing_ = false;
};

TEST_F(RemoteStoreTest, FreshRootGetsPrivateMaterial)
{
    // On a fresh root, Initialize must create config and config/material with mode 0700, and three
    // 32-byte files with mode 0600, with dkey different from skey.
    Connection::cipherHandler.Initialize();
    ASSERT_TRUE(Connection::cipherHandler.IsInitialized());
    EXPECT_EQ(Mode(root_ + "config"), 0700u);
    EXPECT_EQ(Mode(root_ + "config/material"), 0700u);
    for (const char* name : {"dkey", "skey", "salts"}) {
        EXPECT_EQ(ReadFile(Material(name)).size(), 32u) << name;
        EXPECT_EQ(Mode(Material(name)), 0600u) << name;
    }
    EXPECT_NE(ReadFile(Material("dkey")), ReadFile(Material("skey")));
}

TEST_F(RemoteStoreTest, RecordsRoundTripWithFreshVectorsAndFailWhenTampered)
{
    Connection::cipherHandler.Initialize();
    const std::vector<unsigned char> first = Encrypt(kPassword);
    const std::vector<unsigned char> second = Encrypt(kPassword);
    // Record layout: a 12-byte vector, a ciphertext as long as the 6-byte password, then a 16-byte
    // tag, 34 bytes in all.
    ASSERT_EQ(first.size(), 12u + 6u + 16u);
    // Each call draws a new vector, so the same password gives different records.
    EXPECT_NE(std::vector<unsigned char>(first.begin(), first.begin() + 12),
              std::vector<unsigned char>(second.begin(), second.begin() + 12));
    EXPECT_EQ(Decrypt(first), kPassword);
    EXPECT_EQ(Decrypt(second), kPassword);
    const std::string hex = CipherHandler::BinaryToHex(first);
    // 34 bytes give 68 uppercase hex digits.
    EXPECT_EQ(hex.size(), 68u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // Byte 14 lies in the ciphertext (bytes 12 to 17), and byte 31 in the tag (bytes 18 to 33).
    // Flipping one bit in either must fail decryption.
    for (size_t position : {size_t{14}, first.size() - 3}) {  // ciphertext, tag
        std::vector<unsigned char> tampered = first;
        tampered[position] ^= 0x01;
        bool ok = true;
        Decrypt(tampered, &ok);
        EXPECT_FALSE(ok) << position;
    }
    bool ok = true;
    // 11 bytes is shorter than the 12-byte vector, so the record is refused with the logged
    // message.
    Decrypt(std::vector<unsigned char>(11, 0x42), &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(StopCapture().find("Decryption error: The length of cipherData is less than IV."), std::string::npos);
}

TEST_F(RemoteStoreTest, NewMaterialCannotReadOldRecords)
{
    Connection::cipherHandler.Initialize();
    const std::vector<unsigned char> record = Encrypt(kPassword);
    for (const char* name : {"dkey", "skey", "salts"}) {
        // Only the files go; the directory stays for the re-initialisation below.
        ASSERT_EQ(::unlink(Material(name).c_str()), 0);
    }
    Connection::cipherHandler.Initialize();  // directory present, files missing: made again
    EXPECT_EQ(ReadFile(Material("dkey")).size(), 32u);
    bool ok = true;
    Decrypt(record, &ok);
    // New material cannot read a record made with the old one, while new records still round-trip.
    EXPECT_FALSE(ok);
    EXPECT_EQ(Decrypt(Encrypt("other")), "other");
}

TEST_F(RemoteStoreTest, OversizedPlaintextIsRefusedWithoutWritingPastTheBuffer)
{
    Connection::cipherHandler.Initialize();
    // A 6000-byte ciphertext cannot fit in the password buffer. The buffer has 64 guard bytes of
    // 0xCC beyond the size passed, and these must stay untouched.
    std::vector<unsigned char> record(12 + 6000 + 16, 0x5A);
    std::vector<unsigned char> buffer(tarnview::kPasswordBufferSize + 64, 0xCC);
    int length = 0;
    EXPECT_FALSE(Connection::cipherHandler.Decrypt(record, buffer.data(), tarnview::kPasswordBufferSize, length));
    for (size_t i = tarnview::kPasswordBufferSize; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xCC) << i;
    }
    // Passwords over 1024 bytes are not encrypted.
    std::vector<unsigned char> kept = {1, 2, 3};
    Connection::cipherHandler.Encrypt(std::string(1025, 'a'), kept);
    // A refused encryption leaves the output vector as it was.
    EXPECT_EQ(kept, (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(RemoteStoreTest, ShortComponentIsRefused)
{
    Connection::cipherHandler.Initialize();
    const std::vector<unsigned char> record = Encrypt(kPassword);
    const std::string dkey = ReadFile(Material("dkey"));
    {
        std::ofstream out(Material("dkey"), std::ios::binary | std::ios::trunc);
        // Rewrites dkey one byte short of 32, so loading it fails and the decryption is refused.
        out.write(dkey.data(), 31);
    }
    bool ok = true;
    Decrypt(record, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(StopCapture().find("Failed to load the component."), std::string::npos);
}

TEST_F(RemoteStoreTest, KeyPartFromTheSettingsChangesTheKey)
{
    Connection::cipherHandler.Initialize();
    const std::vector<unsigned char> old = Encrypt(kPassword);
    // A key part in settings.json changes the derived key after re-initialising: old records fail
    // and new ones round-trip.
    std::ofstream(root_ + "config/settings.json") << "{\n    \"password_key_part\": \"0011223344556677\"\n}\n";
    Connection::cipherHandler.Initialize();
    bool ok = true;
    Decrypt(old, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Decrypt(Encrypt(kPassword)), kPassword);
}

TEST_F(RemoteStoreTest, InstallationWithoutUsableConfigUsesAProcessKey)
{
    // "config" is a file: no key material can be kept (whoever runs the test, root included).
    std::ofstream(root_ + "config") << "not a directory";
    // Initialize still succeeds, using a key kept only in the process, and logs why and what
    // follows.
    Connection::cipherHandler.Initialize();
    EXPECT_TRUE(Connection::cipherHandler.IsInitialized());
    EXPECT_EQ(Decrypt(Encrypt(kPassword)), kPassword);
    const std::string log = StopCapture();
    EXPECT_NE(log.find("Create componentConfPath( " + root_ + "config/ ) failed."), std::string::npos) << log;
    EXPECT_NE(log.find("cannot be decrypted after a restart"), std::string::npos);
}

TEST_F(RemoteStoreTest, HexConversions)
{
    // Output is uppercase and input is read in either case. A trailing odd digit is dropped, so
    // "0AFF1" gives 2 bytes and "A" gives none.
    EXPECT_EQ(CipherHandler::BinaryToHex({0x0A, 0xFF}), "0AFF");
    const std::vector<unsigned char> bytes = {0x0A, 0xFF};
    EXPECT_EQ(CipherHandler::HexToBinary("0AFF"), bytes);
    EXPECT_EQ(CipherHandler::HexToBinary("0aff"), bytes);
    EXPECT_EQ(CipherHandler::HexToBinary("0AFF1"), bytes);
    EXPECT_TRUE(CipherHandler::HexToBinary("A").empty());
}

// Appends one saved connection to the list and returns it. versioned adds passwordVersion "2",
// which marks a tagged record; an entry without it is read as the older form.
rviz::Config EntryConfig(rviz::Config list, const std::string& ip, const std::string& user,
                         const std::string& passwordHex, bool versioned = true)
{
    rviz::Config entry = list.listAppendNew();
    entry.mapSetValue("ip", QString::fromStdString(ip));
    entry.mapSetValue("port", "22");
    entry.mapSetValue("userName", QString::fromStdString(user));
    entry.mapSetValue("password", QString::fromStdString(passwordHex));
    if (versioned) {
        entry.mapSetValue("passwordVersion", "2");
    }
    return entry;
}

TEST_F(RemoteStoreTest, OlderRecordsAreConvertedOnLoad)
{
    int changes = 0;
    ConnectionManager manager;
    // The callback counts change notifications. changes is reset before Load, so only the
    // conversion is counted.
    manager.Init([&changes] { ++changes; });
    // The older form is the same ciphertext without its tag.
    std::vector<unsigned char> record = Encrypt(kPassword);
    // Dropping the tag gives the older form of the record.
    record.resize(record.size() - tarnview::kGcmTagSize);
    secrets_.push_back(CipherHandler::BinaryToHex(record));
    rviz::Config config;
    EntryConfig(config.mapMakeChild("Connections"), "10.0.0.7", "nvidia", CipherHandler::BinaryToHex(record), false);
    changes = 0;
    manager.Load(config);
    ASSERT_EQ(manager.GetConnections().size(), 1u);
    const Connection& loaded = manager.GetConnections().front();
    // Loading converted the record to the tagged form: 12 + 6 + 16 = 34 bytes.
    EXPECT_EQ(loaded.GetPassword().size(), 12u + 6u + 16u);
    std::vector<unsigned char> buffer(tarnview::kPasswordBufferSize, 0);
    int length = 0;
    ASSERT_TRUE(loaded.GetDecryptedPassword(buffer.data(), length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length)), kPassword);
    EXPECT_GT(changes, 0);

    rviz::Config saved;
    manager.Save(saved);
    QString version;
    // A converted record is saved with version "2".
    ASSERT_TRUE(saved.mapGetChild("Connections").listChildAt(0).mapGetString("passwordVersion", &version));
    EXPECT_EQ(version, "2");
    QString hex;
    saved.mapGetChild("Connections").listChildAt(0).mapGetString("password", &hex);
    secrets_.push_back(hex.toStdString());
}

// rviz started before "tarnPath" was set: the older record cannot be converted, so it must be
// saved in its older form (untagged, without a version), and converted at the next start.
TEST_F(RemoteStoreTest, OlderRecordSurvivesAStartWithoutTheStore)
{
    Connection::cipherHandler.Initialize();
    std::vector<unsigned char> record = Encrypt(kPassword);
    record.resize(record.size() - tarnview::kGcmTagSize);
    const std::string olderHex = CipherHandler::BinaryToHex(record);
    secrets_.push_back(olderHex);
    rviz::Config config;
    EntryConfig(config.mapMakeChild("Connections"), "10.0.0.7", "nvidia", olderHex, false);
    rviz::Config current = config.mapMakeChild("Current Connection");
    current.mapSetValue("ip", "10.0.0.7");
    current.mapSetValue("port", "22");
    current.mapSetValue("userName", "nvidia");
    current.mapSetValue("password", QString::fromStdString(olderHex));

    // First start: no "tarnPath", no store.
    ros::NodeHandle().deleteParam("tarnPath");
    rviz::Config firstSave;
    {
        ConnectionManager manager;
        manager.Init([] {});
        ASSERT_FALSE(Connection::cipherHandler.IsInitialized());
        manager.Load(config);
        ASSERT_EQ(manager.GetConnections().size(), 1u);
        manager.Save(firstSave);
        // The store becomes ready in the same run (another panel): the password still reads.
        ros::NodeHandle().setParam("tarnPath", root_);
        Connection::cipherHandler.Initialize();
        std::vector<unsigned char> buffer(tarnview::kPasswordBufferSize, 0);
        int length = 0;
        ASSERT_TRUE(manager.GetCurrentConnection().GetDecryptedPassword(buffer.data(), length));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length)), kPassword);
    }
    // "Current Connection" is a map and "Connections" a list, whose first child is taken. Both
    // must keep the older hex and carry no version.
    for (const char* child : {"Current Connection", "Connections"}) {
        rviz::Config entry = firstSave.mapGetChild(child);
        if (entry.getType() == rviz::Config::List) {
            entry = entry.listChildAt(0);
        }
        QString hex;
        QString version;
        ASSERT_TRUE(entry.mapGetString("password", &hex)) << child;
        EXPECT_EQ(hex.toStdString(), olderHex) << child;
        EXPECT_FALSE(entry.mapGetString("passwordVersion", &version)) << child << " " << version.toStdString();
    }

    // Next start, with "tarnPath": converted, readable, saved tagged with its version.
    ConnectionManager manager;
    manager.Init([] {});
    // With "tarnPath" back, Init readies the store, and Load converts the record.
    ASSERT_TRUE(Connection::cipherHandler.IsInitialized());
    manager.Load(firstSave);
    ASSERT_EQ(manager.GetConnections().size(), 1u);
    const Connection& loaded = manager.GetConnections().front();
    EXPECT_FALSE(loaded.IsLegacyRecord());
    // The current connection is the same entry as the one in the list.
    EXPECT_EQ(manager.GetCurrentConnection(), loaded);
    std::vector<unsigned char> buffer(tarnview::kPasswordBufferSize, 0);
    int length = 0;
    ASSERT_TRUE(loaded.GetDecryptedPassword(buffer.data(), length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length)), kPassword);
    rviz::Config secondSave;
    manager.Save(secondSave);
    const rviz::Config entry = secondSave.mapGetChild("Connections").listChildAt(0);
    QString version;
    ASSERT_TRUE(entry.mapGetString("passwordVersion", &version));
    EXPECT_EQ(version, "2");
    QString hex;
    entry.mapGetString("password", &hex);
    secrets_.push_back(hex.toStdString());
    // Saved tagged: 12 + 6 + 16 = 34 bytes.
    EXPECT_EQ(CipherHandler::HexToBinary(hex.toStdString()).size(), 12u + 6u + tarnview::kGcmTagSize);
    // The first start logged that the conversion was postponed.
    EXPECT_NE(StopCapture().find("cannot be converted now"), std::string::npos);
}

// A new password that cannot be encrypted leaves the saved record as it was, in its form: saved
// and loaded again with the store ready, the old password still decrypts.
TEST_F(RemoteStoreTest, PasswordThatCannotBeEncryptedKeepsTheOldRecord)
{
    Connection::cipherHandler.Initialize();
    std::vector<unsigned char> tagged = Encrypt(kPassword);
    std::vector<unsigned char> older = tagged;
    older.resize(older.size() - tarnview::kGcmTagSize);
    secrets_.push_back(CipherHandler::BinaryToHex(older));

    struct Case {
        const char* name;
        bool olderForm;
        bool storeReady;  // when the new password is set
        std::string newPassword;
        const char* logged;
    };
    // Older and tagged records, each under two conditions: the store not ready, or a 1025-byte
    // password, one over the 1024-byte limit. In every case SetPassword must fail and leave the
    // record's bytes and form unchanged.
    const std::vector<Case> cases = {
        {"older record, store not ready", true, false, "new-secret", "The password store is not initialized."},
        {"tagged record, store not ready", false, false, "new-secret", "The password store is not initialized."},
        {"older record, password too long", true, true, std::string(1025, 'n'), "longer than 1024 bytes"},
        {"tagged record, password too long", false, true, std::string(1025, 'n'), "longer than 1024 bytes"},
    };
    for (const Case& c : cases) {
        // StopCapture checks all secrets so far, and its length marks where this case's log
        // begins. Capture then restarts for the case.
        const size_t logFrom = StopCapture().size();
        testing::internal::CaptureStdout();
        capturing_ = true;
        const std::string hex = CipherHandler::BinaryToHex(c.olderForm ? older : tagged);
        rviz::Config config;
        EntryConfig(config.mapMakeChild("Connections"), "10.0.0.7", "nvidia", hex, !c.olderForm);
        // Loaded while the store is not ready, so that an older record keeps its form.
        ros::NodeHandle().deleteParam("tarnPath");
        rviz::Config saved;
        {
            ConnectionManager manager;
            manager.Init([] {});
            manager.Load(config);
            ASSERT_EQ(manager.GetConnections().size(), 1u) << c.name;
            Connection connection = manager.GetConnections().front();
            ASSERT_EQ(connection.IsLegacyRecord(), c.olderForm) << c.name;
            // For the too-long cases the store becomes ready only after loading, so the record
            // keeps its loaded form.
            if (c.storeReady) {
                ros::NodeHandle().setParam("tarnPath", root_);
                Connection::cipherHandler.Initialize();
            }
            EXPECT_FALSE(connection.SetPassword(c.newPassword)) << c.name;
            EXPECT_EQ(connection.GetPassword(), c.olderForm ? older : tagged) << c.name;
            EXPECT_EQ(connection.IsLegacyRecord(), c.olderForm) << c.name;
            // Same ip and user, so the loaded entry is replaced and the saved list holds one
            // entry.
            manager.Add(connection);
            manager.Save(saved);
        }
        const rviz::Config entry = saved.mapGetChild("Connections").listChildAt(0);
        QString savedHex;
        QString version;
        ASSERT_TRUE(entry.mapGetString("password", &savedHex)) << c.name;
        EXPECT_EQ(savedHex.toStdString(), hex) << c.name;
        // A version is saved only for the tagged form.
        EXPECT_EQ(entry.mapGetString("passwordVersion", &version), !c.olderForm) << c.name;

        // The next start has the store ready: the record, converted if older, still decrypts to
        // the old password.
        ros::NodeHandle().setParam("tarnPath", root_);
        ConnectionManager next;
        next.Init([] {});
        next.Load(saved);
        ASSERT_EQ(next.GetConnections().size(), 1u) << c.name;
        std::vector<unsigned char> buffer(tarnview::kPasswordBufferSize, 0);
        int length = 0;
        ASSERT_TRUE(next.GetConnections().front().GetDecryptedPassword(buffer.data(), length)) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length)), kPassword)
            << c.name;
        rviz::Config converted;
        next.Save(converted);
        QString convertedHex;
        converted.mapGetChild("Connections").listChildAt(0).mapGetString("password", &convertedHex);
        secrets_.push_back(convertedHex.toStdString());
        // Searching from logFrom counts only this case's log.
        EXPECT_NE(StopCapture().find(c.logged, logFrom), std::string::npos) << c.name;
        testing::internal::CaptureStdout();
        capturing_ = true;
    }

    // With the store ready a short password replaces the record, which becomes a tagged one.
    rviz::Config config;
    // The store is ready here, from the last case's Init with "tarnPath" set.
    Connection connection;
    const std::string olderHex = CipherHandler::BinaryToHex(older);
    ASSERT_TRUE(connection.Load(EntryConfig(config.mapMakeChild("Connections"), "10.0.0.7", "nvidia", olderHex, false)));
    ASSERT_TRUE(connection.IsLegacyRecord());
    EXPECT_TRUE(connection.SetPassword("new-secret"));
    EXPECT_FALSE(connection.IsLegacyRecord());
    EXPECT_EQ(Decrypt(connection.GetPassword()), "new-secret");
    secrets_.push_back(CipherHandler::BinaryToHex(connection.GetPassword()));
}

TEST_F(RemoteStoreTest, AtMostTenConnectionsTheOverflowIsCurrent)
{
    ConnectionManager manager;
    manager.Init([] {});
    const std::string hex = CipherHandler::BinaryToHex(Encrypt(kPassword));
    rviz::Config config;
    rviz::Config list = config.mapMakeChild("Connections");
    // Twelve complete entries, then one with only an ip, which is refused with a log message.
    for (int i = 1; i <= 12; ++i) {
        EntryConfig(list, "10.0.0." + std::to_string(i), "user", hex);
    }
    rviz::Config incomplete = list.listAppendNew();
    incomplete.mapSetValue("ip", "10.9.9.9");
    manager.Load(config);
    // At most ten connections are kept, and the current one is the last loaded entry, 10.0.0.12.
    EXPECT_EQ(manager.GetConnections().size(), 10u);
    EXPECT_EQ(manager.GetCurrentConnection().GetIp(), "10.0.0.12");
    rviz::Config saved;
    manager.Save(saved);
    EXPECT_EQ(saved.mapGetChild("Connections").listLength(), 10);
    QString current;
    saved.mapGetChild("Current Connection").mapGetString("ip", &current);
    EXPECT_EQ(current, "10.0.0.12");
    EXPECT_NE(StopCapture().find("Unable to load invalid connection information."), std::string::npos);

    // Same ip and user: updated in place and made current.
    ConnectionManager second;
    second.Init([] {});
    Connection a;
    a.SetIp("10.1.1.1");
    a.SetUserName("u");
    a.SetPort("22");
    a.SetPassword(kPassword);
    Connection b = a;
    b.SetIp("10.1.1.2");
    second.Add(a);
    second.Add(b);
    Connection again = a;
    again.SetPort("2222");
    again.SetPassword("new");
    second.Add(again);
    ASSERT_EQ(second.GetConnections().size(), 2u);
    EXPECT_EQ(second.GetConnections().front().GetPort(), "2222");
    EXPECT_EQ(second.GetCurrentConnection(), again);
}

TEST_F(RemoteStoreTest, MissingTarnPathLeavesTheStoreUninitialised)
{
    // Without "tarnPath", Initialize fails and logs the failure. SetPassword then stores no
    // record.
    ros::NodeHandle().deleteParam("tarnPath");
    Connection::cipherHandler.Initialize();
    EXPECT_FALSE(Connection::cipherHandler.IsInitialized());
    Connection connection;
    connection.SetPassword(kPassword);
    EXPECT_TRUE(connection.GetPassword().empty());
    EXPECT_NE(StopCapture().find("Failed to get tarn path."), std::string::npos);
}

}  // namespace

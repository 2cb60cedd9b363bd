// The password store under ThreadSanitizer: the store's sources are compiled into this program
// with instrumentation. Every panel's initialisation initialises the one store of the process;
// here two threads do so again and again (as two panels would) while a session thread keeps
// decrypting a saved record. Every decryption must succeed with the right text and the run must
// be free of data races, for the key material of the files and for the key of the process.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ros/ros.h>

#include "qbx_remote_commands_panel/cipher_handler.h"

namespace {

using tarnview::CipherHandler;

const char* const kPassword = "p4ss!x";
constexpr int kInitialisations = 20;

std::string Decrypt(const CipherHandler& store, const std::vector<unsigned char>& record)
{
    std::vector<unsigned char> buffer(tarnview::kPasswordBufferSize, 0);
    int length = 0;
    if (!store.Decrypt(record, buffer.data(), buffer.size(), length)) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
}

class RemoteCipherTsanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        int argc = 0;
        ros::init(argc, nullptr, "remote_cipher_tsan_test",
                  ros::init_options::NoSigintHandler | ros::init_options::AnonymousName);
    }

    // A fresh installation root named by "tarnPath".
    std::string MakeRoot(const std::string& name)
    {
        const char* workdir = std::getenv("TARN_TEST_WORKDIR");
        const std::string root = std::string(workdir != nullptr ? workdir : ".") + "/" + name + "/";
        EXPECT_EQ(::mkdir(root.c_str(), 0755), 0) << root;
        ros::param::set("tarnPath", root);
        return root;
    }

    // The store initialised for the current "tarnPath" and a record it made of the password.
    static std::vector<unsigned char> InitialiseAndEncrypt(CipherHandler& store)
    {
        store.Initialize();
        EXPECT_TRUE(store.IsInitialized());
        std::vector<unsigned char> record;
        store.Encrypt(kPassword, record);
        EXPECT_EQ(Decrypt(store, record), kPassword);
        return record;
    }

    // Two initialising threads and one decrypting thread at once; the number of decryptions
    // that did not give the password back.
    static int WrongDecryptionsWhileInitialising(CipherHandler& store, const std::vector<unsigned char>& record)
    {
        std::atomic<bool> initialising{true};
        std::atomic<int> decryptions{0};
        std::atomic<int> wrong{0};
        std::thread session([&]() {
            // At least a few decryptions, whatever the scheduling; then until the panels are done.
            while (initialising.load() || decryptions.load() < 5) {
                if (Decrypt(store, record) != kPassword) {
                    ++wrong;
                }
                ++decryptions;
            }
        });
        std::vector<std::thread> panels;
        for (int panel = 0; panel < 2; ++panel) {
            panels.emplace_back([&store]() {
                for (int i = 0; i < kInitialisations; ++i) {
                    store.Initialize();
                }
            });
        }
        for (std::thread& panel : panels) {
            panel.join();
        }
        initialising = false;
        session.join();
        EXPECT_GE(decryptions.load(), 5);
        return wrong.load();
    }
};

TEST_F(RemoteCipherTsanTest, KeyMaterialOfTheFiles)
{
    MakeRoot("installation_files");
    CipherHandler store;
    const std::vector<unsigned char> record = InitialiseAndEncrypt(store);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(WrongDecryptionsWhileInitialising(store, record), 0);
    EXPECT_TRUE(store.IsInitialized());
}

TEST_F(RemoteCipherTsanTest, KeyOfTheProcess)
{
    // "config" is a file: no key material can be kept, the store uses the key of the process.
    const std::string root = MakeRoot("installation_process_key");
    std::ofstream(root + "config") << "not a directory";
    CipherHandler store;
    const std::vector<unsigned char> record = InitialiseAndEncrypt(store);
    ASSERT_FALSE(HasFailure());
    // The key is made once per process: neither a later initialisation nor another store of the
    // process makes a new one, so the record stays readable.
    EXPECT_EQ(WrongDecryptionsWhileInitialising(store, record), 0);
    CipherHandler other;
    other.Initialize();
    EXPECT_EQ(Decrypt(other, record), kPassword);
}

}  // namespace

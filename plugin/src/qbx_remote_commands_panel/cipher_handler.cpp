/*
 * Keeps saved passwords encrypted with AES-256-GCM under a key derived from files on disk or, when
 * they cannot be kept, from a random key of the process. Initialize reads "tarnPath", builds a
 * KeyHandler with the key part from the settings and the material paths, writes new material files
 * into a private directory when none exist, and publishes the handler atomically. Encrypt and
 * Decrypt take the published handler, derive the 32-byte root key with GenRootKey, hand it to
 * AesGcmCode and wipe it afterwards. A record is laid out as IV, ciphertext and tag, and the hex
 * helpers turn records into text and back.
 */
#include "qbx_remote_commands_panel/cipher_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <ros/ros.h>

#include "common/config_file_tool.h"
#include "common/logger.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"

namespace tarnview {


namespace {

// The default key part, used unless "password_key_part" in the installation's settings names
// another; records made with it before stay readable.
const unsigned char kDefaultKeyPart[] = {0x51, 0x62, 0x78, 0x54, 0x6E};

// OPENSSL_cleanse overwrites the bytes in a way the compiler does not drop as a dead store, so key
// material is gone before the vector is cleared.
void Wipe(std::vector<unsigned char>& bytes)
{
    // An empty vector may have no buffer behind data(), so the cleanse is skipped.
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    bytes.clear();
}

// Deleter for the OpenSSL context, so every early return in the encrypt and decrypt paths frees
// it.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Closes the descriptor on every return path of Save and Load; -1 means nothing was opened.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// stat follows symbolic links, so a link to a writable directory also passes.
bool IsWritableDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

// mkdir with 0700 whatever the umask.
bool MakePrivateDirectory(const std::string& path)
{
    // EEXIST is accepted so an existing directory is reused. mkdir's mode is masked by the umask,
    // hence the chmod, and IsWritableDirectory rejects a path that exists as a plain file.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return ::chmod(path.c_str(), 0700) == 0 && IsWritableDirectory(path);
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is
// missing.
bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// "password_key_part" of "<root>config/settings.json" as bytes; the default part when the
// file or the member is missing or not hexadecimal of 1 to 32 bytes.
std::vector<unsigned char> ReadKeyPart(const std::string& root)
{
    // Every failure below returns this default unchanged.
    std::vector<unsigned char> part(std::begin(kDefaultKeyPart), std::end(kDefaultKeyPart));
    const std::string path = root + "config/settings.json";
    if (!Exists(path)) {
        return part;
    }
    rapidjson::Document document;
    if (Tarn::ConfigFileTool::ReadJsonFile(path, document) != 0 || !document.IsObject()) {
        return part;
    }
    const auto member = document.FindMember("password_key_part");
    if (member == document.MemberEnd() || !member->value.IsString()) {
        return part;
    }
    const std::string text = member->value.GetString();
    // Examples: "0a1B" has 4 even hex characters and yields 2 bytes. "abc" is rejected for odd
    // length, 66 characters are rejected as 33 bytes, and an empty string is rejected.
    const bool hex = !text.empty() && text.size() % 2 == 0 && text.size() <= 64 &&
                     text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!hex) {
        LogRemoteCommands(Tarn::Error, "The member password_key_part of " + path + " is not hexadecimal of 1 to 32 bytes; it is not used.");
        return part;
    }
    // Yields text.size()/2 bytes, 1 to 32; SetKeyPart then pads the result to the component
    // length.
    return CipherHandler::HexToBinary(text);
}

// The random key of this process, drawn at the first use by any thread and wiped at exit.
struct ProcessKey {
    std::vector<unsigned char> bytes;
    ~ProcessKey() { Wipe(bytes); }
};

// Only the length of the first call counts; later callers get that same vector. When RAND_bytes
// fails the key stays empty for the rest of the process, because call_once does not run again
// after a normal return. UsesProcessKey then reports false.
const std::vector<unsigned char>& TheProcessKey(size_t length)
{
    static ProcessKey key;
    static std::once_flag drawn;
    std::call_once(drawn, [length]() {
        key.bytes.assign(length, 0);
        if (RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1) {
            Wipe(key.bytes);
        }
    });
    return key.bytes;
}

}  // namespace

// ---- KeyHandler --------------------------------------------------------------

KeyHandler::~KeyHandler()
{
    // Wipes the copies of the key part and the process key held by this handler.
    Wipe(keyPart);
    Wipe(processKey);
}

// The file names are appended directly, so `directory` must end with a separator; Initialize
// passes ".../material/".
void KeyHandler::InitPath(const std::string& directory)
{
    firstComponentPath = directory + "dkey";
    secondComponentPath = directory + "skey";
    saltPath = directory + "salts";
}

// Pads a shorter part with zero bytes up to componentLength (a 5-byte part gains 27 zeros) and
// cuts a longer one. GenRootKey needs exactly 32 bytes.
void KeyHandler::SetKeyPart(const std::vector<unsigned char>& part)
{
    Wipe(keyPart);
    keyPart = part;
    keyPart.resize(componentLength, 0);
}

// Copies the shared process key, so every handler that falls back uses the same bytes.
void KeyHandler::UseProcessKey()
{
    Wipe(processKey);
    processKey = TheProcessKey(rootKeyLength);
}

// O_EXCL makes the open fail if the path exists, and O_NOFOLLOW refuses a symbolic link. The loop
// resumes after partial writes and retries EINTR, and fsync must succeed before the file counts as
// saved.
bool KeyHandler::Save(const std::string& path, const std::vector<unsigned char>& bytes) const
{
    Descriptor file;
    file.fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file.fd < 0) {
        LogRemoteCommands(Tarn::Error, "Failed to open " + path);
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes ends the loop as a failure instead of spinning.
        if (n <= 0) {
            LogRemoteCommands(Tarn::Error, "Failed to open " + path);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return ::fsync(file.fd) == 0;
}

// Returns true for a file of any length up to componentLength + 1 bytes; the caller checks the
// size. A 32-byte file yields 32 bytes, while a 40-byte file yields 33 and is rejected by
// GenRootKey.
bool KeyHandler::Load(const std::string& path, std::vector<unsigned char>& bytes) const
{
    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file.fd < 0) {
        LogRemoteCommands(Tarn::Error, "Failed to open " + path);
        return false;
    }
    Wipe(bytes);
    // One byte more than a component: a longer file shows as too long instead of being cut.
    bytes.assign(componentLength + 1, 0);
    size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + total, bytes.size() - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            LogRemoteCommands(Tarn::Error, "Failed to open " + path);
            Wipe(bytes);
            return false;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<size_t>(n);
    }
    // Shrinks to the bytes actually read, so a short file shows as short.
    bytes.resize(total);
    return true;
}

// Each of the three files gets its own random 32-byte block, written in the order first component,
// second component, salt, and the method stops at the first failure.
bool KeyHandler::GenComponent() const
{
    for (const std::string* path : {&firstComponentPath, &secondComponentPath, &saltPath}) {
        std::vector<unsigned char> block(componentLength, 0);
        const bool drawn = RAND_bytes(block.data(), static_cast<int>(block.size())) == 1;
        const bool saved = drawn && Save(*path, block);
        // The block is wiped whether or not it was saved.
        Wipe(block);
        if (!saved) {
            LogRemoteCommands(Tarn::Error, "Failed to save the component.");
            return false;
        }
    }
    return true;
}

// A process key, once set, takes precedence over the files.
bool KeyHandler::GenRootKey(std::vector<unsigned char>& key) const
{
    if (!processKey.empty()) {
        key = processKey;
        return true;
    }
    std::vector<unsigned char> first;
    std::vector<unsigned char> second;
    std::vector<unsigned char> salt;
    const bool loaded = Load(firstComponentPath, first) && Load(secondComponentPath, second) && Load(saltPath, salt);
    // Every file must hold exactly one component: a shorter one would be read past its end.
    if (!loaded || first.size() != componentLength || second.size() != componentLength ||
        salt.size() != componentLength || keyPart.size() != componentLength) {
        LogRemoteCommands(Tarn::Error, "Failed to load the component.");
        Wipe(first);
        Wipe(second);
        Wipe(salt);
        return false;
    }
    // Byte-wise XOR of key part and both components; the salt is not mixed in here but fed to
    // PBKDF2.
    std::vector<unsigned char> material(componentLength, 0);
    for (unsigned int i = 0; i < componentLength; ++i) {
        material[i] = static_cast<unsigned char>(keyPart[i] ^ first[i] ^ second[i]);
    }
    Wipe(key);
    key.assign(rootKeyLength, 0);
    // PBKDF2-HMAC-SHA256 with 10000 iterations is deterministic: the same files and key part give
    // the same key on every call, which is what lets Decrypt read what Encrypt wrote.
    const int derived = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(material.data()),
                                          static_cast<int>(material.size()), salt.data(),
                                          static_cast<int>(salt.size()), static_cast<int>(iterationCount),
                                          EVP_sha256(), static_cast<int>(key.size()), key.data());
    Wipe(first);
    Wipe(second);
    Wipe(salt);
    Wipe(material);
    // On failure the key is wiped, so the caller never holds partial output.
    if (derived != 1) {
        LogRemoteCommands(Tarn::Error, "An error occurs when the PBKDF2 algorithm is used to generate the root key.");
        Wipe(key);
        return false;
    }
    return true;
}

// A fresh random 12-byte IV per record; GCM must never reuse an IV with the same key.
void KeyHandler::GenIv(std::vector<unsigned char>& iv) const
{
    iv.assign(ivLength, 0);
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        // Never encrypt with a predictable vector: the caller sees an empty one and stops.
        iv.clear();
    }
}

// ---- AesGcmCode --------------------------------------------------------------

std::vector<unsigned char> AesGcmCode::EncryptString(const std::string& plainText,
                                                     const std::vector<unsigned char>& key,
                                                     const std::vector<unsigned char>& iv) const
{
    // The unique_ptr frees the context on each return below.
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to create and initialize the context.");
        return {};
    }
    // The cipher is set first with no key or IV, so that the IV length can be set before key and
    // IV are supplied.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to initialize the encryption operation.");
        return {};
    }
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to set IV length.");
        return {};
    }
    if (EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), iv.data()) != 1) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to initialize key and IV.");
        return {};
    }
    // GCM ciphertext is as long as the plaintext, so an 8-byte password gives 12 + 8 + 16 = 36
    // bytes. The IV is stored in front so DecryptString can read it back.
    std::vector<unsigned char> record(iv.size() + plainText.size() + kGcmTagSize, 0);
    std::copy(iv.begin(), iv.end(), record.begin());
    int length = 0;
    if (EVP_EncryptUpdate(context.get(), record.data() + iv.size(), &length,
                          reinterpret_cast<const unsigned char*>(plainText.data()),
                          static_cast<int>(plainText.size())) != 1) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to provide the message to be encrypted, and obtain the encrypted output.");
        Wipe(record);
        return {};
    }
    int finalLength = 0;
    // For GCM the final call writes no further ciphertext but completes the tag, which is placed
    // right after the ciphertext.
    if (EVP_EncryptFinal_ex(context.get(), record.data() + iv.size() + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                            record.data() + iv.size() + length + finalLength) != 1) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to finish the encryption and obtain the tag.");
        Wipe(record);
        return {};
    }
    // Trims to the lengths actually written.
    record.resize(iv.size() + static_cast<size_t>(length + finalLength) + kGcmTagSize);
    return record;
}

bool AesGcmCode::DecryptString(const std::vector<unsigned char>& record, const std::vector<unsigned char>& key,
                               unsigned int ivSize, unsigned char* plainText, size_t capacity, int& length,
                               bool tagged) const
{
    // Failures report a length of 0.
    length = 0;
    if (plainText == nullptr) {
        LogRemoteCommands(Tarn::Error, "Password is nullptr.");
        return false;
    }
    if (record.size() < ivSize) {
        LogRemoteCommands(Tarn::Error, "Decryption error: The length of cipherData is less than IV.");
        return false;
    }
    const size_t tagSize = tagged ? kGcmTagSize : 0;
    // Example: a tagged record of 36 bytes with ivSize 12 leaves cipherSize 8 and needs a capacity
    // of at least 9.
    if (record.size() < static_cast<size_t>(ivSize) + tagSize) {
        LogRemoteCommands(Tarn::Error, "Decryption error: The record is shorter than its IV and tag.");
        return false;
    }
    const size_t cipherSize = record.size() - ivSize - tagSize;
    // The plaintext is as long as the ciphertext; it and a terminating zero must fit.
    if (cipherSize + 1 > capacity) {
        LogRemoteCommands(Tarn::Error, "Decryption error: The password does not fit the buffer.");
        return false;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        LogRemoteCommands(Tarn::Error, "Decryption error: Failed to create and initialize the context.");
        return false;
    }
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 0) {
        LogRemoteCommands(Tarn::Error, "Decryption error: Failed to initialize the decryption operation.");
        return false;
    }
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivSize), nullptr) != 1) {
        LogRemoteCommands(Tarn::Error, "Decryption error: Failed to set IV length.");
        return false;
    }
    // The IV is taken from the first ivSize bytes of the record.
    if (EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), record.data()) != 1) {
        LogRemoteCommands(Tarn::Error, "Decryption error: Failed to initialize key and IV.");
        return false;
    }
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), plainText, &written, record.data() + ivSize,
                          static_cast<int>(cipherSize)) == 0) {
        LogRemoteCommands(Tarn::Error, "Decryption error: Failed to provide the message to be decrypted, and obtain the plaintext output.");
        OPENSSL_cleanse(plainText, capacity);
        return false;
    }
    // Without a tag there is no authentication step; the output of the update is returned as it
    // is.
    if (tagged) {
        // The tag is the last 16 bytes of the record.
        std::vector<unsigned char> tag(record.end() - static_cast<std::ptrdiff_t>(kGcmTagSize), record.end());
        int finalLength = 0;
        if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag.data()) != 1 ||
            EVP_DecryptFinal_ex(context.get(), plainText + written, &finalLength) != 1) {
            LogRemoteCommands(Tarn::Error, "Decryption error: The record failed its authentication check.");
            // The whole buffer is cleansed so plaintext that failed authentication does not
            // remain.
            OPENSSL_cleanse(plainText, capacity);
            return false;
        }
        written += finalLength;
    }
    // Fits, since cipherSize + 1 <= capacity was checked and the written length equals cipherSize.
    plainText[written] = 0;
    length = written;
    return true;
}

// ---- CipherHandler -----------------------------------------------------------

std::shared_ptr<const KeyHandler> CipherHandler::Keys() const
{
    // Returns a copy that keeps the handler alive even if Initialize publishes another one
    // meanwhile.
    return std::atomic_load(&keys);
}

void CipherHandler::Initialize()
{
    // Two initialisations at once would race for the key material files of a fresh root.
    static std::mutex initializing;
    std::lock_guard<std::mutex> lock(initializing);
    std::string root;
    ros::NodeHandle nodeHandle;
    // getParam leaves `root` empty when the parameter is missing. Paths are appended directly, so
    // the value must end with a separator.
    nodeHandle.getParam("tarnPath", root);
    if (root.empty()) {
        LogRemoteCommands(Tarn::Error, "Failed to get tarn path.");
        // A failed initialisation also clears a handler published earlier, leaving the store
        // uninitialised.
        std::atomic_store(&keys, std::shared_ptr<const KeyHandler>());
        return;
    }
    auto handler = std::make_shared<KeyHandler>();
    KeyHandler& keyHandler = *handler;
    keyHandler.SetKeyPart(ReadKeyPart(root));
    const std::string configDirectory = root + "config/";
    const std::string directory = configDirectory + "material/";
    keyHandler.InitPath(directory);
    const std::string files[] = {keyHandler.GetFirstComponentPath(), keyHandler.GetSecondComponentPath(),
                                 keyHandler.GetSaltPath()};

    bool ready = false;
    // Any one of the three files counts as existing material; the other files are not created, and
    // GenRootKey fails while any is missing.
    if (Exists(files[0]) || Exists(files[1]) || Exists(files[2])) {
        // Material made before: only readable by its owner from now on. It is used as it is,
        // also where it cannot be changed (a read-only installation), so that the passwords
        // saved with it stay readable.
        ::chmod(directory.c_str(), 0700);
        for (const std::string& file : files) {
            if (Exists(file)) {
                ::chmod(file.c_str(), 0600);
            }
        }
        ready = true;
    } else if (!IsWritableDirectory(configDirectory) && !MakePrivateDirectory(configDirectory)) {
        LogRemoteCommands(Tarn::Error, "Create componentConfPath( " + configDirectory + " ) failed.");
    } else if (!MakePrivateDirectory(directory)) {
        LogRemoteCommands(Tarn::Error, "Create componentPath( " + directory + " ) failed, will not write component to file.");
    } else {
        ready = keyHandler.GenComponent();
        if (!ready) {
            LogRemoteCommands(Tarn::Error, "Failed to generate the component of root key.");
        }
    }
    // Fallback to the process key whenever the files could not be prepared.
    if (!ready) {
        // The warning is logged once per process, however many panels initialise.
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) {
            LogRemoteCommands(Tarn::Error, "The key material cannot be kept under " + directory +
                     "; passwords saved in this session cannot be decrypted after a restart.");
        }
        keyHandler.UseProcessKey();
        ready = keyHandler.UsesProcessKey();
    }
    // Published only when ready, so readers see either a complete handler or none.
    std::atomic_store(&keys, ready ? std::shared_ptr<const KeyHandler>(std::move(handler))
                                   : std::shared_ptr<const KeyHandler>());
}

// On every early return `record` is left as it was; a failing EncryptString returns an empty
// vector, which then replaces it.
void CipherHandler::Encrypt(const std::string& plainText, std::vector<unsigned char>& record) const
{
    const std::shared_ptr<const KeyHandler> keyHandler = Keys();
    if (!keyHandler) {
        return;
    }
    // kMaxPasswordLength is 1024 bytes.
    if (plainText.size() > kMaxPasswordLength) {
        LogRemoteCommands(Tarn::Error, "Encryption error: The password is longer than 1024 bytes.");
        return;
    }
    std::vector<unsigned char> key;
    if (!keyHandler->GenRootKey(key)) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to generate the root key.");
        return;
    }
    std::vector<unsigned char> iv;
    keyHandler->GenIv(iv);
    // GenIv leaves the vector empty when drawing fails, so a size other than 12 means no usable
    // IV.
    if (iv.size() != keyHandler->GetIvSize()) {
        LogRemoteCommands(Tarn::Error, "Encryption error: Failed to draw the IV.");
        Wipe(key);
        return;
    }
    record = cipher.EncryptString(plainText, key, iv);
    Wipe(key);
}

// Reads records of the tagged form.
bool CipherHandler::Decrypt(const std::vector<unsigned char>& record, unsigned char* plainText, size_t capacity,
                            int& length) const
{
    return DecryptRecord(record, plainText, capacity, length, true);
}

// Reads records of the older form without a tag.
bool CipherHandler::DecryptUntagged(const std::vector<unsigned char>& record, unsigned char* plainText,
                                    size_t capacity, int& length) const
{
    return DecryptRecord(record, plainText, capacity, length, false);
}

bool CipherHandler::DecryptRecord(const std::vector<unsigned char>& record, unsigned char* plainText,
                                  size_t capacity, int& length, bool tagged) const
{
    // Failures report a length of 0, including when the store is uninitialised.
    length = 0;
    const std::shared_ptr<const KeyHandler> keyHandler = Keys();
    if (!keyHandler) {
        return false;
    }
    std::vector<unsigned char> key;
    if (!keyHandler->GenRootKey(key)) {
        LogRemoteCommands(Tarn::Error, "Decryption error: Failed to generate the root key.");
        return false;
    }
    // The IV size comes from the same handler whose key was derived.
    const bool ok = cipher.DecryptString(record, key, keyHandler->GetIvSize(), plainText, capacity, length, tagged);
    Wipe(key);
    return ok;
}

std::string CipherHandler::BinaryToHex(const std::vector<unsigned char>& bytes)
{
    // Upper-case digits, high nibble first: {0x0A, 0xFF} becomes "0AFF".
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::vector<unsigned char> CipherHandler::HexToBinary(const std::string& text)
{
    std::vector<unsigned char> bytes;
    // Fewer than two characters give an empty vector.
    if (text.size() < 2) {
        return bytes;
    }
    bytes.reserve(text.size() / 2);
    // Reads whole pairs only, so a trailing odd character is ignored: "0AF" gives {0x0A}.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const char pair[3] = {text[i], text[i + 1], 0};
        // strtoul stops at the first character that is not hex, so "1G" gives 1 and "G1" gives 0.
        bytes.push_back(static_cast<unsigned char>(std::strtoul(pair, nullptr, 16) & 0xFF));
    }
    return bytes;
}

}  // namespace tarnview

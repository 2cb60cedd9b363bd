#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_CIPHER_HANDLER_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_CIPHER_HANDLER_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarnview {

// Capacity of the buffers into which callers decrypt a saved password.
constexpr size_t kPasswordBufferSize = 5000;
// Longest password that is encrypted.
constexpr size_t kMaxPasswordLength = 1024;
// Bytes of the GCM authentication tag at the end of a record.
constexpr size_t kGcmTagSize = 16;

// Key material of the password store: two random components and a salt of 32 bytes each in
// "<tarnPath>config/material/" ("dkey", "skey", "salts"), mixed with a key part that is
// compiled in unless the installation's settings name their own. The 32-byte key is derived
// anew for each operation with PBKDF2-HMAC-SHA256 and wiped afterwards.
class KeyHandler {
public:
    void InitPath(const std::string& directory);
    // Draws the three blocks and writes them as new files of mode 0600.
    bool GenComponent() const;
    bool GenRootKey(std::vector<unsigned char>& key) const;
    void GenIv(std::vector<unsigned char>& iv) const;
    unsigned int GetIvSize() const { return ivLength; }
    // Writes a new file (never through an existing one) of mode 0600.
    bool Save(const std::string& path, const std::vector<unsigned char>& bytes) const;
    bool Load(const std::string& path, std::vector<unsigned char>& bytes) const;

    // The key part mixed into the material (padded with zero bytes to 32).
    void SetKeyPart(const std::vector<unsigned char>& part);
    // Uses the random key of this process instead of the files. The key is drawn once per
    // process, so records made with it stay readable whichever panel initialised the store.
    void UseProcessKey();
    bool UsesProcessKey() const { return !processKey.empty(); }
    const std::string& GetFirstComponentPath() const { return firstComponentPath; }
    const std::string& GetSecondComponentPath() const { return secondComponentPath; }
    const std::string& GetSaltPath() const { return saltPath; }

    ~KeyHandler();

private:
    unsigned int rootKeyLength = 32;
    unsigned int ivLength = 12;
    unsigned int iterationCount = 10000;
    unsigned int componentLength = 32;
    std::string firstComponentPath;
    std::string secondComponentPath;
    std::string saltPath;
    std::vector<unsigned char> keyPart;
    std::vector<unsigned char> processKey;
};

// AES-256-GCM of one record: IV (12 bytes) | ciphertext | tag (16 bytes).
class AesGcmCode {
public:
    std::vector<unsigned char> EncryptString(const std::string& plainText, const std::vector<unsigned char>& key,
                                             const std::vector<unsigned char>& iv) const;
    // Decrypts into `plainText` of `capacity` bytes; refuses a record whose plaintext and a
    // terminating zero do not fit. `tagged` false reads a record of the older form without a
    // tag (only to convert it once).
    bool DecryptString(const std::vector<unsigned char>& record, const std::vector<unsigned char>& key,
                       unsigned int ivSize, unsigned char* plainText, size_t capacity, int& length,
                       bool tagged = true) const;
};

// The password store of the process (one instance: Connection::cipherHandler). Thread use:
// Initialize and Encrypt on the GUI thread; Decrypt also on session threads, while another
// panel's Initialize may run. Initialize prepares a whole new key handler and publishes it at
// once; every operation takes the handler that is published when it starts and keeps it alive
// to its end, so no thread sees a key handler (paths, key part, process key) half written.
class CipherHandler {
public:
    // Reads "tarnPath", prepares the key material and the key part; see KeyHandler.
    void Initialize();
    bool IsInitialized() const { return Keys() != nullptr; }
    void Encrypt(const std::string& plainText, std::vector<unsigned char>& record) const;
    bool Decrypt(const std::vector<unsigned char>& record, unsigned char* plainText, size_t capacity,
                 int& length) const;
    // Record of the older form (no tag), for the one conversion on load.
    bool DecryptUntagged(const std::vector<unsigned char>& record, unsigned char* plainText, size_t capacity,
                         int& length) const;

    static std::string BinaryToHex(const std::vector<unsigned char>& bytes);
    static std::vector<unsigned char> HexToBinary(const std::string& text);

private:
    bool DecryptRecord(const std::vector<unsigned char>& record, unsigned char* plainText, size_t capacity,
                       int& length, bool tagged) const;
    std::shared_ptr<const KeyHandler> Keys() const;

    // Null until Initialize succeeds; while null, encryption does nothing and decryption fails.
    // Read and replaced only through std::atomic_load / std::atomic_store.
    std::shared_ptr<const KeyHandler> keys;
    AesGcmCode cipher;
};

// Log module of the remote commands.

}  // namespace tarnview

#endif

// Fuzz target of the generic message parser: whatever the definition and the bytes, the
// parser reads nothing outside the message (AddressSanitizer watches), allocates nothing
// the bytes do not back, and either refuses the message leaving the output as it was, or
// gives values that the bytes account for, under names of the topic, the same on a
// second parse.
//
// The first byte picks a fixture definition, or (its last value) a definition carried in
// the input up to a zero byte, and whether large arrays are kept; the rest is the message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "msg_parser/parser.h"
#include "msg_parser_fuzz_common.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

using Named = std::vector<std::pair<std::string, double>>;

std::vector<std::string> Names(const RosMsgParser::FlatMessage& flat)
{
    std::vector<std::string> names;
    for (const auto& entry : flat.values) {
        names.push_back(entry.first.toStr());
    }
    for (const auto& entry : flat.strings) {
        names.push_back(entry.first.toStr() + "=" + entry.second);
    }
    for (const auto& entry : flat.blobs) {
        names.push_back(entry.first.toStr() + "#" + std::string(entry.second.begin(), entry.second.end()));
    }
    return names;
}

void CheckLeaf(const RosMsgParser::FieldTreeLeaf& leaf, std::size_t maxArraySize)
{
    Require(leaf.node != nullptr);
    Require(leaf.indices.size() <= leaf.node->arrayDepth);
    for (std::size_t i = 0; i < leaf.indices.size(); ++i) {
        Require(leaf.indices[i] < maxArraySize);
    }
    Require(leaf.toStr().compare(0, 5, "/fuzz") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const auto& fixtures = msg_parser_fuzz::Fixtures();
    const std::size_t choice = data[0] % (fixtures.size() + 1);
    const bool keepLarge = (data[0] & 0x80) == 0;
    const std::size_t maxArraySize = (data[0] & 0x40) != 0 ? 3 : 100;
    const uint8_t* body = data + 1;
    std::size_t length = size - 1;
    std::string type;
    std::string definition;
    if (choice < fixtures.size()) {
        type = fixtures[choice].type;
        definition = fixtures[choice].definition;
    } else {
        const void* zero = std::memchr(body, 0, length);
        if (zero == nullptr) {
            return 0;
        }
        const std::size_t textLength = static_cast<const uint8_t*>(zero) - body;
        type = "fuzz/Carried";
        definition.assign(reinterpret_cast<const char*>(body), textLength);
        body += textLength + 1;
        length -= textLength + 1;
    }
    // The message in a buffer of exactly its size, so that any read beyond it is seen.
    std::vector<uint8_t> bytes(body, body + length);

    std::unique_ptr<RosMsgParser::Parser> parser;
    try {
        parser.reset(new RosMsgParser::Parser("/fuzz", RosMsgParser::ROSType(type), definition));
    } catch (const std::runtime_error&) {
        Require(choice == fixtures.size());  // every fixture definition parses
        return 0;
    }
    parser->setMaxArrayPolicy(keepLarge, maxArraySize);

    // A known earlier message in the output, which a refused message must leave alone.
    RosMsgParser::FlatMessage flat;
    const std::vector<uint8_t> empty;
    bool primed = false;
    try {
        parser->deserializeIntoFlatMsg(RosMsgParser::Span<uint8_t>(empty.data(), 0), &flat);
        primed = true;
    } catch (const std::runtime_error&) {
    }
    const std::vector<std::string> before = Names(flat);

    try {
        parser->deserializeIntoFlatMsg(RosMsgParser::Span<uint8_t>(bytes.data(), bytes.size()), &flat);
    } catch (const std::runtime_error&) {
        Require(Names(flat) == before);
        Require(primed || flat.schema == nullptr);
        return 0;
    }
    Require(flat.schema == parser->getSchema());
    // Every value, string and blob takes bytes of its own.
    uint64_t accounted = 0;
    for (const auto& entry : flat.values) {
        CheckLeaf(entry.first, maxArraySize);
        accounted += 1;
    }
    for (const auto& entry : flat.strings) {
        CheckLeaf(entry.first, maxArraySize);
        accounted += 4 + entry.second.size();
    }
    Require(flat.blobs.size() == flat.blobStorage.size());
    for (std::size_t i = 0; i < flat.blobs.size(); ++i) {
        CheckLeaf(flat.blobs[i].first, maxArraySize);
        Require(flat.blobs[i].second.data() == flat.blobStorage[i].data());
        Require(flat.blobs[i].second.size() == flat.blobStorage[i].size());
        Require(flat.blobs[i].second.size() > maxArraySize);
        accounted += flat.blobs[i].second.size();
    }
    Require(accounted <= bytes.size());

    Named named;
    try {
        RosMsgParser::CreateRenamedValues(flat, named);
        Require(named.size() == flat.values.size());
        for (std::size_t i = 0; i < named.size(); ++i) {
            Require(named[i].first == flat.values[i].first.toStr());
        }
    } catch (const RosMsgParser::RangeException&) {
        Require(named.empty());
    }

    // The same bytes give the same result again, into reused storage.
    const std::vector<std::string> first = Names(flat);
    std::fill(bytes.begin(), bytes.end(), 0);
    Require(Names(flat) == first);  // nothing points into the caller's bytes
    std::vector<uint8_t> again(body, body + length);
    parser->deserializeIntoFlatMsg(RosMsgParser::Span<uint8_t>(again.data(), again.size()), &flat);
    Require(Names(flat) == first);
    return 0;
}

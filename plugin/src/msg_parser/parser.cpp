/*
 * Parses a message definition text into a schema, then flattens serialized messages into named
 * values using that schema. The Parser constructor splits the text into blocks: the root first,
 * then one block per "MSG:" header that follows a line of '=' characters. ParseLine turns each
 * line of a block into fields and constants, and SchemaBuilder then visits the types reachable
 * from the root, rejecting unknown, self-containing or too deeply nested ones. It copies those
 * types into the schema and lays out one FieldNode per field place. deserializeIntoFlatMsg runs a
 * Walker over the bytes along that layout into a reused scratch message and swaps the result into
 * the caller's message; FieldTreeLeaf::toStr and CreateRenamedValues turn the values into
 * name/number pairs.
 */
#include "msg_parser/parser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace RosMsgParser {

namespace {

// A definition may repeat a type in many places and nest it deeply; each place is
// one layout node, so both are bounded to keep a hostile definition from exhausting
// memory or the stack.
constexpr std::size_t kMaxLayoutNodes = 100000;
// Also sizes the stack array of nodes in FieldTreeLeaf::toStr, so changing it changes that buffer
// too.
constexpr std::size_t kMaxLayoutDepth = 64;
// Sizes beyond any buffer saturate here instead of overflowing.
constexpr uint64_t kHugeSize = uint64_t(1) << 62;

// Returns an empty string when the text is empty or all blanks.
std::string Trim(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::string();
    }
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// The first character must be an ASCII letter and the rest letters, digits or '_', so "_x" and
// "1a" are refused.
bool IsIdentifier(const std::string& text)
{
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        return false;
    }
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// "Name" or "pkg/Name".
bool IsTypeName(const std::string& text)
{
    std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return IsIdentifier(text);
    }
    return IsIdentifier(text.substr(0, slash)) && IsIdentifier(text.substr(slash + 1));
}

// Caps the product at kHugeSize. For example, a = 2^40 and b = 2^30 give 2^40 > 2^62 / 2^30 =
// 2^32, so the result is kHugeSize. Below the cap the product is exact.
uint64_t SaturatingMul(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    if (a > kHugeSize / b) {
        return kHugeSize;
    }
    return a * b;
}

// b must not exceed kHugeSize, or kHugeSize - b wraps around.
uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > kHugeSize - b ? kHugeSize : a + b;
}

// Element types that Walker keeps whole as a blob when an array exceeds the maximum array size.
bool IsOneByte(BuiltinType type)
{
    return type == UINT8 || type == INT8 || type == BYTE || type == CHAR || type == BOOL;
}

// Every definition, layout and parse error in this file leaves through this function as a
// std::runtime_error carrying the text.
[[noreturn]] void Fail(const std::string& text)
{
    throw std::runtime_error(text);
}

// Returns when the constant's text suits its type and throws otherwise. Strings take any text, and
// booleans take exactly six spellings. Floats must be consumed entirely by strtod, so "1.5x" is
// refused.
void CheckConstantValue(BuiltinType type, const std::string& value, const std::string& where)
{
    const std::string odd = "constant " + where + " has an odd value \"" + value + "\"";
    switch (type) {
        case STRING:
            return;
        case BOOL:
            if (value == "True" || value == "False" || value == "true" || value == "false" || value == "1" ||
                value == "0") {
                return;
            }
            Fail(odd);
        case FLOAT32:
        case FLOAT64: {
            if (value.empty()) {
                Fail(odd);
            }
            char* end = nullptr;
            errno = 0;
            std::strtod(value.c_str(), &end);
            if (end == nullptr || *end != '\0') {
                Fail(odd);
            }
            return;
        }
        default:
            break;
    }
    // Integers: decimal, optional sign, within the type's range.
    if (value.empty()) {
        Fail(odd);
    }
    // An optional sign must be followed by digits only, so "-", "+" and "1_000" are refused.
    std::size_t digitsAt = (value[0] == '-' || value[0] == '+') ? 1 : 0;
    if (digitsAt == value.size() || value.find_first_not_of("0123456789", digitsAt) != std::string::npos) {
        Fail(odd);
    }
    bool negative = value[0] == '-';
    errno = 0;
    char* end = nullptr;
    long double low = 0;
    long double high = 0;
    // CHAR is checked as 0..255 and BYTE as -128..127; the unsigned types keep low at 0.
    switch (type) {
        case UINT8:
        case CHAR: high = 255; break;
        case UINT16: high = 65535; break;
        case UINT32: high = 4294967295.0L; break;
        case UINT64: high = static_cast<long double>(std::numeric_limits<uint64_t>::max()); break;
        case INT8:
        case BYTE: low = -128; high = 127; break;
        case INT16: low = -32768; high = 32767; break;
        case INT32: low = -2147483648.0L; high = 2147483647; break;
        case INT64:
            low = static_cast<long double>(std::numeric_limits<int64_t>::min());
            high = static_cast<long double>(std::numeric_limits<int64_t>::max());
            break;
        // ParseLine refuses arrays, message types, time and duration before this call, so this
        // branch covers only the types not listed above.
        default: Fail("constant " + where + " has a type that cannot be a constant");
    }
    // Negative text is checked against low, so "-1" fails for UINT8 while "-0" passes. Positive
    // text is checked against high, so "+300" fails for UINT8 because 300 > 255.
    if (negative) {
        long long parsed = std::strtoll(value.c_str(), &end, 10);
        if (errno == ERANGE || static_cast<long double>(parsed) < low) {
            Fail(odd);
        }
    } else {
        unsigned long long parsed = std::strtoull(value.c_str(), &end, 10);
        if (errno == ERANGE || static_cast<long double>(parsed) > high) {
            Fail(odd);
        }
    }
}

// One line of the block of msgType (whose package qualifies bare type names).
void ParseLine(const std::string& rawLine, const ROSType& msgType, ROSMessage& message)
{
    // Blank lines and whole-line comments add nothing to the message.
    std::string line = Trim(rawLine);
    if (line.empty() || line[0] == '#') {
        return;
    }
    const std::string where = "line \"" + line + "\" of " + msgType.baseName();
    // A trailing comment is cut before the type is split from the name.
    std::size_t hash = line.find('#');
    std::string clean = Trim(hash == std::string::npos ? line : line.substr(0, hash));
    // The first blank separates the type text from the rest, so a line like "int32" alone is
    // refused.
    std::size_t blank = clean.find_first_of(" \t");
    if (blank == std::string::npos) {
        Fail(where + " has no field name");
    }
    std::string typeText = clean.substr(0, blank);
    std::string rest = Trim(clean.substr(blank));

    bool isArray = false;
    int64_t arraySize = 1;
    // "uint8[]" gives a variable array with arraySize -1, and "float64[9]" gives a fixed array of
    // 9. A length needs at most 10 digits and must fit in 32 bits, and the type text must end in
    // ']'.
    std::size_t bracket = typeText.find('[');
    std::string base = typeText;
    if (bracket != std::string::npos) {
        if (typeText.back() != ']') {
            Fail(where + " has an odd array type");
        }
        std::string count = typeText.substr(bracket + 1, typeText.size() - bracket - 2);
        base = typeText.substr(0, bracket);
        isArray = true;
        if (count.empty()) {
            arraySize = -1;
        } else {
            if (count.size() > 10 || count.find_first_not_of("0123456789") != std::string::npos) {
                Fail(where + " has an odd array length");
            }
            unsigned long long n = std::strtoull(count.c_str(), nullptr, 10);
            if (n > std::numeric_limits<uint32_t>::max()) {
                Fail(where + " has an odd array length");
            }
            arraySize = static_cast<int64_t>(n);
        }
    }
    // A bare "Header" means std_msgs/Header. Other bare names take the block's package, so "Point"
    // inside geometry_msgs/Pose becomes geometry_msgs/Point.
    BuiltinType id = builtinFromName(base);
    if (id == OTHER) {
        if (!IsTypeName(base)) {
            Fail(where + " has an odd type name");
        }
        if (base == "Header") {
            base = "std_msgs/Header";
        } else if (base.find('/') == std::string::npos) {
            base = msgType.pkgName() + "/" + base;
        }
    }
    ROSType type(base);

    // An '=' makes the line a constant. For a string, "string S=a#b" keeps the value "a#b" because
    // the value is cut from the untrimmed line.
    std::size_t eq = rest.find('=');
    if (eq != std::string::npos) {
        std::string name = Trim(rest.substr(0, eq));
        std::string value;
        if (id == STRING) {
            // A string constant runs to the end of the line, "#" included.
            value = Trim(line.substr(line.find('=') + 1));
        } else {
            value = Trim(rest.substr(eq + 1));
        }
        if (!IsIdentifier(name)) {
            Fail(where + " has an odd constant name");
        }
        if (isArray || id == OTHER || id == TIME || id == DURATION) {
            Fail("constant " + name + " of " + msgType.baseName() + " has a type that cannot be a constant");
        }
        CheckConstantValue(id, value, name + " of " + msgType.baseName());
        message.fields().emplace_back(name, type, false, 1, true, value);
        return;
    }
    // The rest must be a single identifier, so "x y" or a trailing word is refused.
    if (!IsIdentifier(rest)) {
        Fail(where + " has an odd field name");
    }
    message.fields().emplace_back(rest, type, isArray, arraySize, false, std::string());
}

// defined maps full type names to parsed blocks. used lists the types reachable from the root in
// first-visit order, and usedIndex gives each one's position there, matching schema->types.
// visiting holds the current chain of the recursion, and schema is the schema being filled.
struct SchemaBuilder {
    std::map<std::string, const ROSMessage*> defined;
    MessageSchema* schema = nullptr;
    std::map<std::string, std::size_t> usedIndex;
    std::vector<const ROSMessage*> used;
    std::set<std::string> visiting;

    // Walks depth first with fields in definition order; the root is visited at depth 0. The cycle
    // check comes before the already-used check, so A -> B -> A fails even though A is already
    // listed in used.
    void Visit(const std::string& name, const std::string& user, std::size_t depth)
    {
        if (depth > kMaxLayoutDepth) {
            Fail("message type " + name + " nests deeper than " + std::to_string(kMaxLayoutDepth) + " levels");
        }
        if (visiting.count(name) != 0) {
            Fail("message type " + name + " contains itself");
        }
        if (usedIndex.count(name) != 0) {
            return;
        }
        auto found = defined.find(name);
        if (found == defined.end()) {
            Fail("unknown message type " + name + (user.empty() ? std::string() : " used by " + user));
        }
        usedIndex[name] = used.size();
        used.push_back(found->second);
        visiting.insert(name);
        for (const ROSField& field : found->second->fields()) {
            if (!field.isConstant() && !field.type().isBuiltin()) {
                Visit(field.type().baseName(), name, depth + 1);
            }
        }
        visiting.erase(name);
    }

    // Layout nodes below one message of the type, saturating; counted per type before
    // anything is built, so that a definition repeating types in many places is refused cheaply.
    uint64_t CountNodes(const ROSMessage& message, std::map<std::string, uint64_t>& counts)
    {
        auto known = counts.find(message.type().baseName());
        if (known != counts.end()) {
            return known->second;
        }
        uint64_t total = 0;
        for (const ROSField& field : message.fields()) {
            if (field.isConstant()) {
                continue;
            }
            total = SaturatingAdd(total, 1);
            if (!field.type().isBuiltin()) {
                total = SaturatingAdd(total, CountNodes(*defined.at(field.type().baseName()), counts));
            }
        }
        counts[message.type().baseName()] = total;
        return total;
    }

    // Appends one node per non-constant field and recurses into message types. fieldNodes is a
    // deque, so emplace_back keeps earlier nodes in place, and the parent and children pointers
    // stay valid. Every field pointer refers into schema->types, which must not change afterwards.
    void Layout(FieldNode& node, const ROSMessage& message, details::TreeNode<const ROSMessage*>& tree,
                std::size_t depth)
    {
        if (depth > kMaxLayoutDepth) {
            Fail("message type " + schema->types.front().type().baseName() + " nests deeper than " +
                 std::to_string(kMaxLayoutDepth) + " levels");
        }
        uint64_t size = 0;
        bool fixed = true;
        for (const ROSField& field : message.fields()) {
            if (field.isConstant()) {
                continue;
            }
            // A second guard on the node count, counting the root, in case the estimate from
            // CountNodes was passed.
            if (schema->fieldNodes.size() >= kMaxLayoutNodes) {
                Fail("message type " + schema->types.front().type().baseName() + " has more than " +
                     std::to_string(kMaxLayoutNodes) + " fields in all");
            }
            schema->fieldNodes.emplace_back();
            FieldNode& child = schema->fieldNodes.back();
            child.field = &field;
            child.parent = &node;
            child.path = node.path + "/" + field.name();
            child.type = field.type().typeID();
            child.isArray = field.isArray();
            child.fixedLength = field.isArray() ? field.arraySize() : -1;
            // IndexPath holds at most 11 indices, so a value under more nested arrays could not be
            // named.
            child.arrayDepth = static_cast<uint8_t>(node.arrayDepth + (field.isArray() ? 1 : 0));
            if (child.arrayDepth > IndexPath::kCapacity) {
                Fail("field " + child.path + " lies in more than " + std::to_string(IndexPath::kCapacity) +
                     " nested arrays");
            }
            node.children.push_back(&child);
            if (child.type == OTHER) {
                // sub is the schema's own copy of the type, so the pointers in the nested nodes
                // stay valid as long as the schema lives.
                const ROSMessage& sub = schema->types[usedIndex.at(field.type().baseName())];
                Layout(child, sub, *tree.addChild(&sub), depth + 1);
            } else if (child.type == STRING) {
                // A string element needs at least its 4-byte length prefix, and its full size is
                // known only from the data.
                child.elementSize = 4;
                child.elementFixed = false;
            } else {
                child.elementSize = builtinWireSize(child.type);
                child.elementFixed = true;
            }
            // The field's own share of its message.
            if (!child.isArray) {
                size = SaturatingAdd(size, child.elementSize);
                fixed = fixed && child.elementFixed;
            } else if (child.fixedLength == 0) {
                // Nothing on the wire.
            } else if (child.fixedLength > 0) {
                size = SaturatingAdd(size, SaturatingMul(child.elementSize, static_cast<uint64_t>(child.fixedLength)));
                fixed = fixed && child.elementFixed;
            } else {
                size = SaturatingAdd(size, 4);
                fixed = false;
            }
        }
        node.elementSize = size;
        node.elementFixed = fixed;
    }
};

// One pass over a message's bytes into a flat message.
class Walker {
public:
    Walker(FlatMessage& output, const uint8_t* data, std::size_t size, std::size_t maxArraySize, bool keepLarge)
        : out(output), cursor(data), left(size), maxArray(maxArraySize), keepLarge(keepLarge)
    {
    }

    // The message must use the buffer exactly, so trailing bytes fail. The resizes drop entries
    // left over from a larger earlier message. If reading throws, the caller's flat message is
    // untouched, because deserializeIntoFlatMsg swaps only after Run returns.
    void Run(const FieldNode& root)
    {
        ReadMessage(root, true);
        if (left != 0) {
            Fail("message of " + root.path + " has " + std::to_string(left) + " bytes left over");
        }
        out.values.resize(nValues);
        out.strings.resize(nStrings);
        out.blobs.resize(nBlobs);
        out.blobStorage.resize(nBlobs);
    }

private:
    // The error text is built only on failure, in a separate function that is not inlined.
    void Need(uint64_t bytes, const FieldNode& node) const
    {
        if (bytes > left) {
            Short(bytes, node);
        }
    }

    [[noreturn]] __attribute__((noinline)) void Short(uint64_t bytes, const FieldNode& node) const
    {
        Fail("field " + node.path + " needs " + std::to_string(bytes) + " bytes, " + std::to_string(left) + " left");
    }

    // Callers check through Need or the array bound that bytes does not exceed left.
    void Advance(uint64_t bytes)
    {
        cursor += bytes;
        left -= static_cast<std::size_t>(bytes);
    }

    // memcpy reads unaligned bytes in host byte order.
    template <typename T>
    T Take(const FieldNode& node)
    {
        Need(sizeof(T), node);
        T value;
        std::memcpy(&value, cursor, sizeof(T));
        Advance(sizeof(T));
        return value;
    }

    // Word by word: a wider load of words just updated one at a time would stall.
    void CopyIndices(IndexPath& target) const
    {
        uint64_t w0 = indices.words[0];
        uint64_t w1 = indices.words[1];
        uint64_t w2 = indices.words[2];
        // The empty asm ties each word to a register, so the compiler keeps three separate 64-bit
        // loads and stores.
        asm("" : "+r"(w0), "+r"(w1), "+r"(w2));
        target.words[0] = w0;
        target.words[1] = w1;
        target.words[2] = w2;
    }

    // Reuses slot nValues when an earlier pass left one, and appends otherwise.
    void PushValue(const FieldNode& node, BuiltinType type, uint64_t bits, int32_t nsec)
    {
        if (nValues == out.values.size()) {
            out.values.emplace_back();
        }
        auto& entry = out.values[nValues];
        entry.first.node = &node;
        CopyIndices(entry.first.indices);
        entry.second.assign(type, bits, nsec);
        ++nValues;
    }

    // assign reuses the capacity of a string left from an earlier pass.
    void PushString(const FieldNode& node, const uint8_t* data, std::size_t size)
    {
        if (nStrings < out.strings.size()) {
            auto& entry = out.strings[nStrings];
            entry.first.node = &node;
            entry.first.indices = indices;
            entry.second.assign(reinterpret_cast<const char*>(data), size);
        } else {
            out.strings.emplace_back(FieldTreeLeaf(&node, indices),
                                     std::string(reinterpret_cast<const char*>(data), size));
        }
        ++nStrings;
    }

    // The bytes are stored before the span is taken, so the span points at its final buffer.
    // Growing the outer vector moves the inner vectors with their buffers, so earlier spans stay
    // valid.
    void PushBlob(const FieldNode& node, const uint8_t* data, std::size_t size)
    {
        if (nBlobs < out.blobStorage.size()) {
            out.blobStorage[nBlobs].assign(data, data + size);
        } else {
            out.blobStorage.emplace_back(data, data + size);
        }
        const std::vector<uint8_t>& storage = out.blobStorage[nBlobs];
        Span<uint8_t> span(storage.data(), storage.size());
        if (nBlobs < out.blobs.size()) {
            auto& entry = out.blobs[nBlobs];
            entry.first.node = &node;
            entry.first.indices = indices;
            entry.second = span;
        } else {
            out.blobs.emplace_back(FieldTreeLeaf(&node, indices), span);
        }
        ++nBlobs;
    }

    void ReadMessage(const FieldNode& node, bool store)
    {
        for (const FieldNode* child : node.children) {
            ReadField(*child, store);
        }
    }

    // The count comes from the fixed length or from a uint32 prefix. Checking count against left /
    // elementSize refuses a huge count with few bytes left before any loop runs. elementSize is
    // nonzero there because the zero-size case returned already.
    void ReadField(const FieldNode& node, bool store)
    {
        if (!node.isArray) {
            ReadElement(node, store);
            return;
        }
        uint64_t count = node.fixedLength >= 0 ? static_cast<uint64_t>(node.fixedLength) : Take<uint32_t>(node);
        if (node.elementFixed && node.elementSize == 0) {
            // Elements without data (std_msgs/Empty): nothing to read and nothing to name.
            return;
        }
        // elementSize is the exact size of fixed elements and at least 4 for the others.
        if (count > left / node.elementSize) {
            Fail("array " + node.path + " of " + std::to_string(count) + " elements exceeds the " +
                 std::to_string(left) + " bytes left");
        }
        uint64_t stored = 0;
        // With maxArray 100, a float32[] of 500 elements keeps indices 0..99 when keepLarge is set
        // and skips the other 400 with one Advance of 1600 bytes. Without keepLarge, all 500 are
        // skipped. A one-byte array that large becomes one blob without an index.
        if (count > maxArray) {
            if (IsOneByte(node.type)) {
                if (store) {
                    PushBlob(node, cursor, static_cast<std::size_t>(count));
                }
                Advance(count);
                return;
            }
            stored = store && keepLarge ? maxArray : 0;
        } else {
            stored = store ? count : 0;
        }
        if (stored > 0 && node.type != OTHER && node.type != STRING) {
            // Fixed-size numbers: the bytes of every element were checked above.
            indices.push(0);
            for (uint64_t i = 0; i < stored; ++i) {
                // The cast is exact because stored never exceeds maxArray, which setMaxArrayPolicy
                // keeps at or below kMaxArraySizeLimit.
                indices.setLast(static_cast<uint16_t>(i));
                ReadNumber(node);
            }
            indices.pop();
        } else if (stored > 0) {
            indices.push(0);
            for (uint64_t i = 0; i < stored; ++i) {
                indices.setLast(static_cast<uint16_t>(i));
                ReadElement(node, true);
            }
            indices.pop();
        }
        uint64_t rest = count - stored;
        if (rest == 0) {
            return;
        }
        // Skipped fixed elements pass in one step, within the bound checked above. Variable ones
        // are walked unstored to find where each ends.
        if (node.elementFixed) {
            Advance(rest * node.elementSize);
        } else {
            for (uint64_t i = 0; i < rest; ++i) {
                ReadElement(node, false);
            }
        }
    }

    // Floats become the bit pattern of their double, and signed values are sign-extended, so int8
    // -1 becomes all 64 bits set. Unsigned values are zero-extended.
    template <typename T>
    static uint64_t Bits(T value)
    {
        uint64_t bits = 0;
        if (std::is_floating_point<T>::value) {
            double widened = static_cast<double>(value);
            std::memcpy(&bits, &widened, sizeof(bits));
        } else if (std::is_signed<T>::value) {
            bits = static_cast<uint64_t>(static_cast<int64_t>(value));
        } else {
            bits = static_cast<uint64_t>(value);
        }
        return bits;
    }

    template <typename T>
    void PushNumber(const FieldNode& node)
    {
        PushValue(node, node.type, Bits(Take<T>(node)), 0);
    }

    // BOOL and CHAR are read as uint8 and BYTE as int8. Time keeps the seconds as bits and the
    // nanoseconds beside them; duration seconds are sign-extended. Other types read no bytes.
    void ReadNumber(const FieldNode& node)
    {
        switch (node.type) {
            case BOOL:
            case CHAR:
            case UINT8: PushNumber<uint8_t>(node); return;
            case UINT16: PushNumber<uint16_t>(node); return;
            case UINT32: PushNumber<uint32_t>(node); return;
            case UINT64: PushNumber<uint64_t>(node); return;
            case BYTE:
            case INT8: PushNumber<int8_t>(node); return;
            case INT16: PushNumber<int16_t>(node); return;
            case INT32: PushNumber<int32_t>(node); return;
            case INT64: PushNumber<int64_t>(node); return;
            case FLOAT32: PushNumber<float>(node); return;
            case FLOAT64: PushNumber<double>(node); return;
            case TIME: {
                uint32_t sec = Take<uint32_t>(node);
                uint32_t nsec = Take<uint32_t>(node);
                PushValue(node, TIME, sec, static_cast<int32_t>(nsec));
                return;
            }
            case DURATION: {
                int32_t sec = Take<int32_t>(node);
                int32_t nsec = Take<int32_t>(node);
                PushValue(node, DURATION, Bits(sec), nsec);
                return;
            }
            default: return;
        }
    }

    // An unstored fixed element is skipped in one step. Unstored variable elements are still
    // walked, because only their length prefixes tell where they end.
    void ReadElement(const FieldNode& node, bool store)
    {
        if (!store && node.elementFixed) {
            Need(node.elementSize, node);
            Advance(node.elementSize);
            return;
        }
        switch (node.type) {
            case OTHER:
                ReadMessage(node, store);
                return;
            case STRING: {
                uint32_t size = Take<uint32_t>(node);
                Need(size, node);
                if (store) {
                    PushString(node, cursor, size);
                }
                Advance(size);
                return;
            }
            default:
                ReadNumber(node);
                return;
        }
    }

    FlatMessage& out;
    const uint8_t* cursor;
    std::size_t left;
    std::size_t maxArray;
    bool keepLarge;
    IndexPath indices;
    std::size_t nValues = 0;
    std::size_t nStrings = 0;
    std::size_t nBlobs = 0;
};

// Writes the decimal digits without allocating; 12 slots exceed the 10 digits of a 32-bit value.
void AppendNumber(std::string& out, unsigned value)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

}  // namespace

// Nodes outside every array use their precomputed path. Otherwise the climb stops at the first
// node with arrayDepth 0. Each level then adds "/name", and each array level adds ".index" in
// order. For /m/markers[]/points[]/x with indices 3 and 7, this gives "/m/markers.3/points.7/x". A
// blob's own array finds no index left, so it gets none.
void FieldTreeLeaf::toStr(std::string& out) const
{
    if (node == nullptr) {
        out.clear();
        return;
    }
    if (node->arrayDepth == 0) {
        out.assign(node->path);
        return;
    }
    // The chain below the last node outside every array, outermost first.
    const FieldNode* chain[kMaxLayoutDepth + 2];
    std::size_t length = 0;
    const FieldNode* top = node;
    // The length bound keeps the writes inside chain.
    while (top->arrayDepth != 0 && length < kMaxLayoutDepth + 2) {
        chain[length++] = top;
        top = top->parent;
    }
    out.assign(top->path);
    std::size_t next = 0;
    while (length > 0) {
        const FieldNode* level = chain[--length];
        out.push_back('/');
        out.append(level->field->name());
        if (level->isArray && next < indices.size()) {
            out.push_back('.');
            AppendNumber(out, indices[next++]);
        }
    }
}

std::string FieldTreeLeaf::toStr() const
{
    std::string out;
    toStr(out);
    return out;
}

// The type must be a full "pkg/Name". Lines before the first separator belong to the root, and
// blank lines between a separator and its "MSG:" are skipped. start <= size lets a last line
// without a newline be read too.
Parser::Parser(const std::string& topicName, const ROSType& msgType, const std::string& definition)
{
    if (msgType.isBuiltin() || msgType.pkgName().empty() || !IsTypeName(msgType.baseName())) {
        Fail("\"" + msgType.baseName() + "\" is not a full message type name");
    }
    // Blocks of the definition: the root, then one per "MSG:" header.
    std::vector<ROSMessage> blocks;
    blocks.emplace_back(msgType);
    bool expectHeader = false;
    std::size_t start = 0;
    while (start <= definition.size()) {
        std::size_t end = definition.find('\n', start);
        if (end == std::string::npos) {
            end = definition.size();
        }
        std::string line = Trim(definition.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.find_first_not_of('=') == std::string::npos) {
            expectHeader = true;
            continue;
        }
        if (expectHeader) {
            if (line.empty()) {
                continue;
            }
            if (line.compare(0, 4, "MSG:") != 0) {
                Fail("a \"MSG: pkg/Type\" line must follow the separator, not \"" + line + "\"");
            }
            std::string name = Trim(line.substr(4));
            ROSType type(name);
            if (type.isBuiltin() || type.pkgName().empty() || !IsTypeName(name)) {
                Fail("\"" + name + "\" is not a full message type name");
            }
            blocks.emplace_back(type);
            expectHeader = false;
            continue;
        }
        ParseLine(line, blocks.back().type(), blocks.back());
    }

    auto built = std::make_shared<MessageSchema>();
    built->topicName = topicName;
    SchemaBuilder builder;
    builder.schema = built.get();
    for (const ROSMessage& block : blocks) {
        // builder.defined points into blocks, which no longer grows. emplace keeps the first block
        // of a repeated name, so the root wins over a later block of the same type.
        builder.defined.emplace(block.type().baseName(), &block);
    }
    builder.Visit(msgType.baseName(), std::string(), 0);
    std::map<std::string, uint64_t> counts;
    // used.front() is the root, because Visit lists a type before its nested ones.
    if (builder.CountNodes(*builder.used.front(), counts) >= kMaxLayoutNodes) {
        Fail("message type " + msgType.baseName() + " has more than " + std::to_string(kMaxLayoutNodes) +
             " fields in all");
    }
    // Reserving first means the push_back calls never reallocate, so rootTree and the layout can
    // keep pointers into types.
    built->types.reserve(builder.used.size());
    for (const ROSMessage* message : builder.used) {
        built->types.push_back(*message);
    }
    built->rootTree.value() = &built->types.front();
    built->fieldNodes.emplace_back();
    FieldNode& root = built->fieldNodes.front();
    root.path = topicName;
    builder.Layout(root, built->types.front(), built->rootTree, 0);
    schema = std::move(built);
}

// An over-limit size throws and leaves the previous policy in force.
void Parser::setMaxArrayPolicy(bool keepLargeArrays, std::size_t maxArraySize)
{
    if (maxArraySize > kMaxArraySizeLimit) {
        throw std::runtime_error("max_array_size limited to 10000 at most");
    }
    keepLarge = keepLargeArrays;
    maxArray = maxArraySize;
}

// The walk fills scratch. After the swaps, scratch holds the vectors the caller passed in, and the
// next call reuses their entries and capacity. Sharing the schema keeps the layout nodes named by
// each leaf alive as long as flat holds it.
void Parser::deserializeIntoFlatMsg(Span<uint8_t> bytes, FlatMessage* flat)
{
    if (flat == nullptr) {
        Fail("no flat message to parse into");
    }
    Walker walker(scratch, bytes.data(), bytes.size(), maxArray, keepLarge);
    walker.Run(schema->fieldNodes.front());
    std::swap(scratch.values, flat->values);
    std::swap(scratch.strings, flat->strings);
    std::swap(scratch.blobs, flat->blobs);
    std::swap(scratch.blobStorage, flat->blobStorage);
    flat->schema = schema;
}

// Every value is checked before renamed changes, so on a RangeException renamed is left as it was.
// Each name is then written into the existing string in place, reusing its capacity.
void CreateRenamedValues(const FlatMessage& flat, std::vector<std::pair<std::string, double>>& renamed)
{
    for (const auto& entry : flat.values) {
        if (!entry.second.fitsDouble()) {
            throw RangeException("field " + entry.first.toStr() + ": the " + builtinName(entry.second.getTypeID()) +
                                 " value " + entry.second.toExactText() + " has no exact double");
        }
    }
    renamed.resize(flat.values.size());
    for (std::size_t i = 0; i < flat.values.size(); ++i) {
        flat.values[i].first.toStr(renamed[i].first);
        renamed[i].second = flat.values[i].second.convertToDouble();
    }
}

}  // namespace RosMsgParser

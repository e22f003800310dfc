// The ncdu JSON loader: a streaming parser over a fixed buffer (plain reads or zlib), with
// an explicit stack of open folders, so that neither the file's size nor its nesting
// reaches the C++ stack, and every refusal names the byte where the input broke.
#include "model/ncduReader.h"

#include "model/fileNode.h"
#include "model/folderNode.h"
#include "platform/clock.h"
#include "platform/fileAttributes.h"
#include "platform/resourceLimits.h"
#include "platform/uniqueFd.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace voluscope {

namespace {

constexpr size_t kBufferBytes = size_t{256} << 10;
constexpr int64_t kMaxInteger = std::numeric_limits<int64_t>::max();
// The last second of the year 9999: later times are no dates any clock here can show.
constexpr int64_t kMaxTimestamp = 253402300799;

// Why the input was refused, and where (bytes read before the fault).
struct TParseError {
    uint64_t offset;
    std::string what;
};

// Where the parser's bytes come from: fills `buffer` and answers how many bytes it wrote
// (0 at the end); throws TParseError when reading fails.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual size_t read(char* buffer, size_t size, uint64_t offset) = 0;
    // Bytes of the file taken so far (before decompression).
    virtual uint64_t inputBytes() const = 0;
};

// Reads the descriptor, after handing out `start` (bytes already read to tell the kind of
// data) first.
class TFdSource final : public TByteSource {
public:
    TFdSource(int fd, std::string start) : fd_(fd), start_(std::move(start)) {}
    size_t read(char* buffer, size_t size, uint64_t offset) override {
        if (taken_ < start_.size()) {
            const size_t count = std::min(size, start_.size() - taken_);
            std::memcpy(buffer, start_.data() + taken_, count);
            taken_ += count;
            read_ += count;
            return count;
        }
        while (true) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0) {
                read_ += static_cast<uint64_t>(got);
                return static_cast<size_t>(got);
            }
            if (errno != EINTR) {
                throw TParseError{offset, std::string("cannot read the file: ") + std::strerror(errno)};
            }
        }
    }

    uint64_t inputBytes() const override { return read_; }

private:
    int fd_;
    std::string start_;
    size_t taken_ = 0;
    uint64_t read_ = 0;
};

// A gzip stream, inflated as it is read. Members one after another are read as one, each
// member's checksum and length are checked, and anything after the last member that is
// not a further complete member is refused. The data may expand to at most `factor` times
// the compressed bytes read so far plus `minimum` bytes, so that memory stays proportional
// to the file (a "zip bomb" is refused early).
class TGzipSource final : public TByteSource {
public:
    TGzipSource(TFdSource& compressed, uint64_t factor, uint64_t minimum)
        : compressed_(compressed), factor_(factor), minimum_(minimum), input_(kBufferBytes, '\0') {
        // 16 + the largest window: gzip members only, their header and trailer checked.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) {
            throw TParseError{0, "cannot start reading the gzip data"};
        }
    }
    ~TGzipSource() override { inflateEnd(&stream_); }
    TGzipSource(const TGzipSource&) = delete;
    TGzipSource& operator=(const TGzipSource&) = delete;

    size_t read(char* buffer, size_t size, uint64_t offset) override {
        stream_.next_out = reinterpret_cast<Bytef*>(buffer);
        stream_.avail_out = static_cast<uInt>(size);
        while (stream_.avail_out > 0 && !ended_) {
            if (stream_.avail_in == 0 && !refill(offset)) {
                if (inMember_) {
                    throw TParseError{offset, "the gzip data ends early (truncated?)"};
                }
                ended_ = true;
                break;
            }
            if (!inMember_) {
                // After a complete member only another member may follow.
                if (*stream_.next_in != 0x1f) {
                    throw TParseError{offset, "data follows the end of the gzip stream"};
                }
                inflateReset(&stream_);
                inMember_ = true;
            }
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                inMember_ = false;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                throw TParseError{offset, std::string("the gzip data is damaged (") +
                                              (stream_.msg ? stream_.msg : "not a gzip member") + ")"};
            }
        }
        const size_t produced = size - stream_.avail_out;
        if (offset + produced > minimum_ + compressedBytes_ * factor_) {
            throw TParseError{offset, "the gzip data expands to more than " + std::to_string(factor_) +
                                          " times its size, too much for a saved scan"};
        }
        return produced;
    }
    uint64_t inputBytes() const override { return compressed_.inputBytes(); }

private:
    bool refill(uint64_t offset) {
        const size_t got = compressed_.read(input_.data(), input_.size(), offset);
        compressedBytes_ += got;
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = static_cast<uInt>(got);
        return got > 0;
    }

    TFdSource& compressed_;
    uint64_t factor_;
    uint64_t minimum_;
    std::string input_;
    z_stream stream_{};
    uint64_t compressedBytes_ = 0;
    bool inMember_ = true;
    bool ended_ = false;
};

class TMemorySource final : public TByteSource {
public:
    explicit TMemorySource(std::string_view text) : text_(text) {}
    size_t read(char* buffer, size_t size, uint64_t offset) override {
        const size_t start = static_cast<size_t>(std::min<uint64_t>(offset, text_.size()));
        const size_t count = std::min(size, text_.size() - start);
        std::memcpy(buffer, text_.data() + start, count);
        return count;
    }
    uint64_t inputBytes() const override { return text_.size(); }

private:
    std::string_view text_;
};

// What one entry's object said.
struct TEntryInfo {
    std::string name;
    bool hasName = false;
    int64_t asize = 0;
    int64_t dsize = 0;
    bool hasDsize = false;
    int64_t mtime = 0;
    bool hasMtime = false;
    int64_t mode = -1;
    int64_t dev = -1;   // a folder's device when it differs from its parent's
    int64_t ino = -1;   // a hard-linked file's inode
    int64_t nlink = 0;  // its link count; 0 when the writer gave none
    bool hlnkc = false; // "has several links", as writers before "nlink" said it
    bool notreg = false;
    bool readError = false;
    bool excluded = false;

    void reset() {
        name.clear();
        hasName = hasDsize = hasMtime = notreg = readError = excluded = hlnkc = false;
        asize = dsize = mtime = nlink = 0;
        mode = dev = ino = -1;
    }
};

// One folder whose closing bracket has not come yet; it owns its node until then.
struct TOpenFolder {
    TRootNodePtr folder;
    int64_t size = 0;
    int64_t diskSize = 0;
    int64_t dev = 0; // its device: its own "dev", else its parent's
};

// A hard-linked file whose writer gave no link count: its names are counted in the file.
struct TUncountedLink {
    int64_t dev;
    int64_t ino;
    TFileSystemNode* node;
};

class TNcduParser {
public:
    TNcduParser(TByteSource& source, TNodeProxy& proxy, const TNcduLimits& limits)
        : source_(source), proxy_(proxy), limits_(limits), buffer_(std::make_unique<char[]>(kBufferBytes)),
          pos_(buffer_.get()), end_(buffer_.get()),
          memoryCap_(limits.maxMemoryBytes ? limits.maxMemoryBytes : platform::usableMemoryBytes() / 2) {}

    void parse(TNcduLoad& result);
    // Frees the folders still open after a failed parse, allocating nothing (it may run
    // because memory ran out); what cannot be freed so is left to the end of the process.
    void discard() noexcept;

private:
    // --- Bytes.
    uint64_t offset() const { return base_ + static_cast<uint64_t>(pos_ - buffer_.get()); }
    bool refill() {
        base_ += static_cast<uint64_t>(end_ - buffer_.get());
        pos_ = end_ = buffer_.get();
        const size_t got = source_.read(buffer_.get(), kBufferBytes, base_);
        end_ = buffer_.get() + got;
        return got > 0;
    }
    // The next byte without taking it; -1 at the end of the input.
    int peek() {
        if (pos_ == end_ && !refill()) {
            return -1;
        }
        return static_cast<unsigned char>(*pos_);
    }
    int next() {
        const int byte = peek();
        if (byte >= 0) {
            ++pos_;
        }
        return byte;
    }
    // Skips white space and answers the byte after it (not taken).
    int peekToken() {
        while (true) {
            const int byte = peek();
            if (byte != ' ' && byte != '\n' && byte != '\r' && byte != '\t') {
                return byte;
            }
            ++pos_;
        }
    }

    [[noreturn]] void fail(const std::string& what) const { throw TParseError{offset(), what}; }
    // For faults of a whole entry (its name, its sizes): the place where the entry starts.
    [[noreturn]] void failEntry(const std::string& what) const { throw TParseError{entryOffset_, what}; }
    [[noreturn]] void unexpected(int byte, const char* expected) const {
        if (byte < 0) {
            fail(std::string("the file ends early (truncated?), expected ") + expected);
        }
        fail(std::string("expected ") + expected);
    }
    void expect(char wanted, const char* expected) {
        const int byte = peekToken();
        if (byte != static_cast<unsigned char>(wanted)) {
            unexpected(byte, expected);
        }
        ++pos_;
    }

    // --- Values.
    void readString(std::string& out);
    uint32_t readHex4();
    int64_t readInteger(std::string_view key, int64_t maximum);
    bool readBool(std::string_view key);
    void readLiteral(const char* literal);
    void skipValue();
    void skipNumber();

    // --- Structure.
    void readMetadata(TNcduLoad& result);
    void readEntry(TEntryInfo& info);
    void checkName(const TEntryInfo& info, bool root) const;
    TFileSystemNode* makeFile(const TEntryInfo& info, int64_t dev);
    void divideUncountedLinks();
    TRootNodePtr makeFolder(const TEntryInfo& info);
    uint32_t attributesOf(const TEntryInfo& info, bool folder) const;
    void openFolder(const TEntryInfo& info);
    // Counts an entry with a name of `nameBytes` against the load's memory budget.
    void countEntry(size_t nameBytes);

    TByteSource& source_;
    TNodeProxy& proxy_;
    const TNcduLimits& limits_;
    std::unique_ptr<char[]> buffer_;
    char* pos_;
    char* end_;
    uint64_t base_ = 0; // input bytes before the buffer's first byte
    uint64_t entryOffset_ = 0;
    std::string key_;
    std::vector<TUncountedLink> uncountedLinks_;
    int64_t totalSize_ = 0;
    int64_t totalDiskSize_ = 0;
    int64_t entries_ = 0;
    uint64_t memoryEstimate_ = 0;
    const uint64_t memoryCap_;
    std::vector<TOpenFolder> stack_; // the folders whose closing bracket has not come yet
};

void TNcduParser::readString(std::string& out) {
    expect('"', "'\"'");
    out.clear();
    while (true) {
        // The plain run up to the next quote, backslash or control byte, copied at once.
        char* run = pos_;
        while (run < end_ && *run != '"' && *run != '\\' && static_cast<unsigned char>(*run) >= 0x20) {
            ++run;
        }
        out.append(pos_, static_cast<size_t>(run - pos_));
        pos_ = run;
        if (out.size() > limits_.maxStringBytes) {
            fail("a string longer than " + std::to_string(limits_.maxStringBytes) + " bytes");
        }
        const int byte = peek();
        if (byte < 0) {
            fail("the file ends early (truncated?) inside a string");
        }
        if (byte == '"') {
            ++pos_;
            return;
        }
        if (byte < 0x20) {
            fail("a control character inside a string");
        }
        if (byte != '\\') {
            continue; // the buffer ended inside the run
        }
        ++pos_;
        const int escape = next();
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out += static_cast<char>(escape);
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            uint32_t code = readHex4();
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A surrogate pair: the low half must follow.
                if (next() != '\\' || next() != 'u') {
                    fail("an unpaired surrogate in a \\u escape");
                }
                const uint32_t low = readHex4();
                if (low < 0xDC00 || low > 0xDFFF) {
                    fail("an unpaired surrogate in a \\u escape");
                }
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                fail("an unpaired surrogate in a \\u escape");
            }
            appendUtf8(out, static_cast<char32_t>(code));
            break;
        }
        case -1:
            fail("the file ends early (truncated?) inside a string");
        default:
            fail("an unknown escape in a string");
        }
    }
}

uint32_t TNcduParser::readHex4() {
    uint32_t code = 0;
    for (int digit = 0; digit < 4; ++digit) {
        const int byte = next();
        code <<= 4;
        if (byte >= '0' && byte <= '9') {
            code |= static_cast<uint32_t>(byte - '0');
        } else if (byte >= 'a' && byte <= 'f') {
            code |= static_cast<uint32_t>(byte - 'a' + 10);
        } else if (byte >= 'A' && byte <= 'F') {
            code |= static_cast<uint32_t>(byte - 'A' + 10);
        } else {
            fail("a \\u escape without four hex digits");
        }
    }
    return code;
}

int64_t TNcduParser::readInteger(std::string_view key, int64_t maximum) {
    const auto quoted = [&] {
        std::string text(1, '"');
        text.append(key);
        text += '"';
        return text;
    };
    int byte = peekToken();
    if (byte == '-') {
        fail(quoted() + " must not be negative");
    }
    if (byte < '0' || byte > '9') {
        unexpected(byte, ("a whole number for " + quoted()).c_str());
    }
    int64_t value = 0;
    for (bool first = true; byte >= '0' && byte <= '9'; first = false) {
        if (!first && value == 0) {
            fail(quoted() + " has a leading zero, which JSON numbers do not");
        }
        const int64_t digit = byte - '0';
        if (value > (maximum - digit) / 10) {
            fail(quoted() + " is larger than " + std::to_string(maximum));
        }
        value = value * 10 + digit;
        ++pos_;
        byte = peek();
    }
    if (byte == '.' || byte == 'e' || byte == 'E') {
        fail(quoted() + " must be a whole number");
    }
    return value;
}

void TNcduParser::readLiteral(const char* literal) {
    for (const char* at = literal; *at; ++at) {
        const int byte = next();
        if (byte != static_cast<unsigned char>(*at)) {
            if (byte < 0) {
                fail("the file ends early (truncated?) inside a value");
            }
            fail(std::string("expected ") + literal);
        }
    }
}

bool TNcduParser::readBool(std::string_view key) {
    const int byte = peekToken();
    if (byte == 't') {
        readLiteral("true");
        return true;
    }
    if (byte == 'f') {
        readLiteral("false");
        return false;
    }
    unexpected(byte, ("true or false for \"" + std::string(key) + "\"").c_str());
}

void TNcduParser::skipNumber() {
    // JSON's number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    const auto isDigit = [](int byte) { return byte >= '0' && byte <= '9'; };
    const auto digits = [&] {
        size_t count = 0;
        for (; isDigit(peek()); ++count) {
            ++pos_;
        }
        return count;
    };
    if (peek() == '-') {
        ++pos_;
    }
    if (peek() == '0') {
        ++pos_;
        if (isDigit(peek())) {
            fail("a number with a leading zero, which JSON does not allow");
        }
    } else if (digits() == 0) {
        fail("a malformed number");
    }
    if (peek() == '.') {
        ++pos_;
        if (digits() == 0) {
            fail("a malformed number");
        }
    }
    if (peek() == 'e' || peek() == 'E') {
        ++pos_;
        if (peek() == '+' || peek() == '-') {
            ++pos_;
        }
        if (digits() == 0) {
            fail("a malformed number");
        }
    }
}

void TNcduParser::skipValue() {
    // Values of keys the loader does not use, nested arrays and objects included, with a
    // stack of the open brackets instead of recursion.
    std::vector<char> open;
    while (true) {
        int byte = peekToken();
        if (byte == '{') {
            ++pos_;
            open.push_back('}');
            if (static_cast<int32_t>(open.size()) > limits_.maxDepth) {
                fail("values nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
            }
            if (peekToken() == '}') {
                ++pos_;
                open.pop_back();
            } else {
                readString(key_);
                expect(':', "':'");
                continue;
            }
        } else if (byte == '[') {
            ++pos_;
            open.push_back(']');
            if (static_cast<int32_t>(open.size()) > limits_.maxDepth) {
                fail("values nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
            }
            if (peekToken() == ']') {
                ++pos_;
                open.pop_back();
            } else {
                continue;
            }
        } else if (byte == '"') {
            readString(key_);
        } else if (byte == 't') {
            readLiteral("true");
        } else if (byte == 'f') {
            readLiteral("false");
        } else if (byte == 'n') {
            readLiteral("null");
        } else if (byte == '-' || (byte >= '0' && byte <= '9')) {
            skipNumber();
        } else {
            unexpected(byte, "a value");
        }
        // After a complete value: the next member or element, or closing brackets.
        while (!open.empty()) {
            byte = peekToken();
            if (byte == ',') {
                ++pos_;
                if (open.back() == '}') {
                    readString(key_);
                    expect(':', "':'");
                }
                break;
            }
            if (byte != static_cast<unsigned char>(open.back())) {
                unexpected(byte, open.back() == '}' ? "',' or '}'" : "',' or ']'");
            }
            ++pos_;
            open.pop_back();
        }
        if (open.empty()) {
            return;
        }
    }
}

void TNcduParser::readMetadata(TNcduLoad& result) {
    expect('{', "the metadata object");
    if (peekToken() == '}') {
        ++pos_;
        return;
    }
    while (true) {
        readString(key_);
        expect(':', "':'");
        if (key_ == "timestamp") {
            result.timestamp = readInteger(key_, kMaxTimestamp);
        } else if (key_ == "progname") {
            std::string name;
            readString(name);
            result.progname = std::move(name);
        } else {
            skipValue();
        }
        const int byte = peekToken();
        if (byte == '}') {
            ++pos_;
            return;
        }
        if (byte != ',') {
            unexpected(byte, "',' or '}'");
        }
        ++pos_;
    }
}

void TNcduParser::readEntry(TEntryInfo& info) {
    info.reset();
    peekToken();
    entryOffset_ = offset();
    expect('{', "an entry's object");
    if (peekToken() == '}') {
        ++pos_;
        fail("an entry without a name");
    }
    while (true) {
        readString(key_);
        expect(':', "':'");
        const std::string_view key = key_;
        if (key == "name") {
            readString(info.name);
            info.hasName = true;
        } else if (key == "asize") {
            info.asize = readInteger(key, kMaxInteger);
        } else if (key == "dsize") {
            info.dsize = readInteger(key, kMaxInteger);
            info.hasDsize = true;
        } else if (key == "mtime") {
            info.mtime = readInteger(key, kMaxTimestamp);
            info.hasMtime = true;
        } else if (key == "mode") {
            info.mode = readInteger(key, 0xFFFFFFFF);
        } else if (key == "dev") {
            info.dev = readInteger(key, kMaxInteger);
        } else if (key == "ino") {
            info.ino = readInteger(key, kMaxInteger);
        } else if (key == "nlink") {
            info.nlink = readInteger(key, kMaxInteger);
        } else if (key == "uid" || key == "gid") {
            readInteger(key, kMaxInteger);
        } else if (key == "notreg") {
            info.notreg = readBool(key);
        } else if (key == "read_error") {
            info.readError = readBool(key);
        } else if (key == "hlnkc") {
            info.hlnkc = readBool(key);
        } else if (key == "excluded") {
            // A string naming the reason ("pattern", "otherfs", ...); older writers used true.
            if (peekToken() == '"') {
                std::string reason;
                readString(reason);
                info.excluded = true;
            } else {
                info.excluded = readBool(key);
            }
        } else {
            skipValue();
        }
        const int byte = peekToken();
        if (byte == '}') {
            ++pos_;
            break;
        }
        if (byte != ',') {
            unexpected(byte, "',' or '}'");
        }
        ++pos_;
    }
    if (!info.hasName) {
        fail("an entry without a name");
    }
}

void TNcduParser::checkName(const TEntryInfo& info, bool root) const {
    const std::string& name = info.name;
    if (name.empty()) {
        failEntry("an entry with an empty name");
    }
    if (std::memchr(name.data(), '\0', name.size())) {
        failEntry("a name with a NUL byte");
    }
    if (!root && (std::memchr(name.data(), '/', name.size()) || name == "." || name == "..")) {
        failEntry("the name \"" + name.substr(0, 64) + "\" is no single path component");
    }
}

uint32_t TNcduParser::attributesOf(const TEntryInfo& info, bool folder) const {
    // The bits a scan here would give the same entry.
    uint32_t attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (info.excluded && !folder) {
        // Mostly mount points and kernel file systems met inside the tree.
        attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (info.mode >= 0 && !folder) {
        const int64_t type = info.mode & 0170000;
        if (type == 0120000) {
            attributes = FILE_ATTRIBUTE_REPARSE_POINT;
        } else if (type != 0100000) {
            attributes = FILE_ATTRIBUTE_SYSTEM;
        }
    } else if (info.notreg && !folder) {
        attributes = FILE_ATTRIBUTE_SYSTEM;
    }
    if (info.mode >= 0 && (info.mode & 0200) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (info.name.front() == '.') {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (info.readError) {
        attributes |= kReadErrorAttribute;
    }
    return attributes;
}

TFileSystemNode* TNcduParser::makeFile(const TEntryInfo& info, int64_t dev) {
    checkName(info, false);
    TFileNode::Info values;
    values.size = info.hasDsize && info.dsize < info.asize ? info.dsize : info.asize;
    values.diskSize = info.dsize; // the allocated bytes; a writer leaves out a 0
    values.attributes = attributesOf(info, false);
    // A hard link carries its share of the file, as a scan gives it. Without a link count
    // the names found in the file tell it, once all are read.
    const bool linked = info.ino >= 0 && (info.nlink > 1 || (info.hlnkc && info.nlink == 0)) &&
                        (values.attributes & FILE_ATTRIBUTE_ARCHIVE);
    if (linked && info.nlink > 1) {
        values.shareCount = shareCountFor(static_cast<uint32_t>(std::min<int64_t>(info.nlink, 255)));
    }
    values.lastWriteTime = info.hasMtime ? platform::fileTimeFromUnix(info.mtime, 0) : 0;
    if (__builtin_add_overflow(totalSize_, values.size, &totalSize_) ||
        __builtin_add_overflow(totalDiskSize_, values.diskSize, &totalDiskSize_)) {
        failEntry("the sizes add up to more than " + std::to_string(kMaxInteger) + " bytes");
    }
    countEntry(info.name.size());
    TFileNode* file = TFileNode::create(&proxy_, nullptr, info.name, values);
    if (linked) {
        // Known by inode, so that saving the tree again writes the links as links.
        THardLinks::TGroup& group = proxy_.hardLinks().record(file, static_cast<uint64_t>(info.ino));
        group.share = values.shareCount;
        group.size = values.size;
        group.allocated = values.diskSize;
        file->setLinked(true);
        if (info.nlink == 0) {
            uncountedLinks_.push_back({dev, info.ino, file});
        }
    }
    return file;
}

void TNcduParser::divideUncountedLinks() {
    // Names of one file (device and inode) lie next to each other once sorted.
    std::sort(uncountedLinks_.begin(), uncountedLinks_.end(),
              [](const TUncountedLink& a, const TUncountedLink& b) {
                  return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
              });
    for (size_t first = 0; first < uncountedLinks_.size();) {
        size_t end = first + 1;
        while (end < uncountedLinks_.size() && uncountedLinks_[end].dev == uncountedLinks_[first].dev &&
               uncountedLinks_[end].ino == uncountedLinks_[first].ino) {
            ++end;
        }
        const uint8_t share = shareCountFor(static_cast<uint32_t>(std::min<size_t>(end - first, 255)));
        for (size_t at = first; at < end && share > 1; ++at) {
            TFileSystemNode* node = uncountedLinks_[at].node;
            node->setShareCount(share);
            // The tree is whole: the differences pass up to the root.
            node->setSizes(node->getStoredSize() / share, node->getStoredDiskSize() / share);
        }
        if (uint64_t inode = 0; proxy_.hardLinks().inodeOf(uncountedLinks_[first].node, inode)) {
            proxy_.hardLinks().record(uncountedLinks_[first].node, inode).share = share;
        }
        first = end;
    }
    uncountedLinks_.clear();
}

void TNcduParser::countEntry(size_t nameBytes) {
    ++entries_;
    memoryEstimate_ += kNcduEntryBytes + nameBytes;
    constexpr uint64_t kMegabyte = uint64_t{1} << 20;
    // Both messages stay short: they are shown on one line with the file's name.
    if (memoryEstimate_ > memoryCap_) {
        failEntry("the entries need more than " + std::to_string(memoryCap_ / kMegabyte) +
                  " MB, more memory than this machine gives a load (" + std::to_string(entries_) +
                  " entries)");
    }
    const uint64_t read = source_.inputBytes();
    if (memoryEstimate_ > limits_.minMemoryBytes + read * limits_.memoryPerInputByte) {
        failEntry("more entries than a saved scan of its size holds (" + std::to_string(entries_) +
                  " entries from " + std::to_string(read) + " bytes)");
    }
}

TRootNodePtr TNcduParser::makeFolder(const TEntryInfo& info) {
    TRootNodePtr folder(TFolderNode::create(&proxy_, nullptr, info.name));
    folder->setAttributes(attributesOf(info, true));
    if (info.hasMtime) {
        folder->setLastWriteTime(platform::fileTimeFromUnix(info.mtime, 0));
    }
    return folder;
}

void TNcduParser::openFolder(const TEntryInfo& info) {
    if (static_cast<int32_t>(stack_.size()) >= limits_.maxDepth) {
        fail("folders nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
    }
    checkName(info, stack_.empty());
    countEntry(info.name.size());
    const int64_t dev = info.dev >= 0 ? info.dev : stack_.empty() ? 0 : stack_.back().dev;
    stack_.reserve(stack_.size() + 1); // no allocation after the folder exists: nothing leaks
    stack_.push_back({makeFolder(info), 0, 0, dev});
}

void TNcduParser::discard() noexcept {
    uncountedLinks_.clear();
    while (!stack_.empty()) {
        TFileSystemNode* folder = stack_.back().folder.release();
        stack_.pop_back();
        try {
            TFileSystemNode::destroy(folder);
        } catch (const std::bad_alloc&) {
            // Some of it stays allocated until the process ends; the load fails either way.
        }
    }
}

void TNcduParser::parse(TNcduLoad& result) {
    expect('[', "'[' (this is no ncdu JSON export)");
    const int64_t major = readInteger("major version", kMaxInteger);
    if (major != 1) {
        fail("format version " + std::to_string(major) + " is not supported (only 1.x)");
    }
    expect(',', "','");
    readInteger("minor version", kMaxInteger);
    expect(',', "','");
    readMetadata(result);
    expect(',', "','");
    if (peekToken() != '[') {
        unexpected(peekToken(), "the root folder's '['");
    }
    ++pos_;

    std::vector<TOpenFolder>& stack = stack_;
    TEntryInfo info;
    readEntry(info);
    openFolder(info);
    while (true) {
        int byte = peekToken();
        if (byte == ',') {
            ++pos_;
            byte = peekToken();
            if (byte == '{') {
                readEntry(info);
                TOpenFolder& top = stack.back();
                TFileSystemNode* file = makeFile(info, top.dev);
                top.folder->adoptChild(file);
                top.size += file->getStoredSize();
                top.diskSize += file->getStoredDiskSize();
            } else if (byte == '[') {
                ++pos_;
                readEntry(info);
                openFolder(info);
            } else {
                unexpected(byte, "a file's '{' or a folder's '['");
            }
        } else if (byte == ']') {
            ++pos_;
            TOpenFolder closed = std::move(stack.back());
            stack.pop_back();
            // A parentless node: its totals pass to nobody (the running totals bound them).
            closed.folder->setSizes(closed.size, closed.diskSize);
            if (stack.empty()) {
                result.root = std::move(closed.folder);
                break;
            }
            TOpenFolder& parent = stack.back();
            parent.folder->adoptChild(closed.folder.release());
            parent.size += closed.size;
            parent.diskSize += closed.diskSize;
        } else {
            unexpected(byte, "',' or ']'");
        }
    }
    expect(']', "the closing ']' of the document");
    if (const int byte = peekToken(); byte >= 0) {
        fail("unexpected data after the end of the document");
    }
    divideUncountedLinks();
    result.entries = entries_;
}

TNcduLoad runParser(TByteSource& source, TNodeProxy& proxy, const TNcduLimits& limits) {
    TNcduLoad result;
    TNcduParser parser(source, proxy, limits);
    // The partial tree is freed outside the handlers and before any message is made, so
    // that running out of memory ends in a message, not in a second failure while unwinding.
    std::optional<TParseError> failure;
    bool outOfMemory = false;
    try {
        parser.parse(result);
    } catch (TParseError& error) {
        failure.emplace(std::move(error));
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (failure || outOfMemory) {
        parser.discard();
        if (TFileSystemNode* root = result.root.release()) {
            try {
                TFileSystemNode::destroy(root);
            } catch (const std::bad_alloc&) {
                // left to the end of the process, as in discard
            }
        }
        result.error = outOfMemory ? "not enough memory to load the file"
                                   : failure->what + " at byte " + std::to_string(failure->offset);
    }
    return result;
}

} // namespace

TNcduLoad loadNcduFile(const std::string& path, TNodeProxy& proxy, const TNcduLimits& limits) {
    const auto failed = [](std::string error) {
        TNcduLoad load;
        load.error = std::move(error);
        return load;
    };
    // "-" is standard input. A file is opened without blocking and examined before anything
    // is read, so that a FIFO without a writer or a device is refused at once.
    platform::UniqueFd fd(path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                      : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return failed(std::string("cannot open the file: ") + std::strerror(errno));
    }
    if (path != "-") {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) {
            return failed(std::string("cannot open the file: ") + std::strerror(errno));
        }
        if (!S_ISREG(info.st_mode)) {
            return failed(
                "not a regular file (a saved scan is read from a file, or from standard input as -)");
        }
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    // The first bytes tell gzip data from plain JSON; a pipe cannot be read twice, so they
    // are handed to the parser from memory.
    std::string start(2, '\0');
    size_t got = 0;
    try {
        TFdSource raw(fd.get(), "");
        while (got < start.size()) {
            const size_t count = raw.read(start.data() + got, start.size() - got, got);
            if (count == 0) {
                break;
            }
            got += count;
        }
    } catch (const TParseError& error) {
        return failed(error.what);
    }
    start.resize(got);
    TFdSource source(fd.get(), start);
    if (got == 2 && static_cast<unsigned char>(start[0]) == 0x1f &&
        static_cast<unsigned char>(start[1]) == 0x8b) {
        try {
            TGzipSource gzip(source, limits.maxExpansionFactor, limits.minExpansionBytes);
            return runParser(gzip, proxy, limits);
        } catch (const TParseError& error) {
            return failed(error.what);
        }
    }
    return runParser(source, proxy, limits);
}

TNcduLoad loadNcduText(std::string_view text, TNodeProxy& proxy, const TNcduLimits& limits) {
    TMemorySource source(text);
    return runParser(source, proxy, limits);
}

} // namespace voluscope

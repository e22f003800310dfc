// The ncdu JSON writer: a depth-first walk with an explicit stack (trees of any depth),
// into one buffer flushed in large writes, plain or through zlib.
#include "model/ncduWriter.h"

#include "model/ncduReader.h"
#include "platform/clock.h"
#include "platform/fileAttributes.h"
#include "version.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace voluscope {

namespace {

constexpr size_t kFlushBytes = size_t{256} << 10;

// zlib's message without the name it gives a stream opened on a descriptor ("<fd:5>: "),
// which means nothing to the user: the system's reason alone.
std::string withoutStreamName(std::string_view message) {
    if (message.substr(0, 4) == "<fd:") {
        if (const size_t end = message.find(">: "); end != std::string_view::npos) {
            message.remove_prefix(end + 3);
        }
    }
    return std::string(message);
}

class TOutput {
public:
    TOutput(int fd, bool gzip) : fd_(fd) {
        buffer_.reserve(kFlushBytes + 4096);
        if (gzip) {
            const int copy = ::dup(fd);
            file_ = copy >= 0 ? gzdopen(copy, "wb6") : nullptr;
            if (!file_) {
                if (copy >= 0) {
                    ::close(copy);
                }
                error_ = "cannot start the gzip stream";
            }
        }
    }
    ~TOutput() {
        if (file_) {
            gzclose(file_);
        }
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    std::string& buffer() { return buffer_; }
    void flushIfFull() {
        if (buffer_.size() >= kFlushBytes) {
            flush();
        }
    }
    void flush() {
        if (!error_.empty() || buffer_.empty()) {
            buffer_.clear();
            return;
        }
        if (file_) {
            if (gzwrite(file_, buffer_.data(), static_cast<unsigned>(buffer_.size())) <= 0) {
                int code = 0;
                error_ = withoutStreamName(gzerror(file_, &code));
            }
        } else {
            for (size_t done = 0; done < buffer_.size();) {
                const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
                if (wrote < 0 && errno == EINTR) {
                    continue;
                }
                if (wrote <= 0) {
                    error_ = std::strerror(errno);
                    break;
                }
                done += static_cast<size_t>(wrote);
            }
        }
        buffer_.clear();
    }
    // Flushes and ends the gzip stream; the error, if any.
    std::string finish() {
        flush();
        if (file_) {
            const int code = gzclose(file_);
            file_ = nullptr;
            if (code != Z_OK && error_.empty()) {
                error_ = "the gzip stream could not be completed";
            }
        }
        return error_;
    }

private:
    int fd_;
    gzFile file_ = nullptr;
    std::string buffer_;
    std::string error_;
};

void appendNumber(std::string& out, int64_t value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// A JSON string of the name's bytes: only the quote, the backslash and control characters
// are escaped; every other byte (valid UTF-8 or not) goes out as it is.
void appendName(std::string& out, std::string_view name) {
    out += '"';
    size_t start = 0;
    for (size_t at = 0; at < name.size(); ++at) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(name.data() + start, at - start);
        start = at + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(name.data() + start, name.size() - start);
    out += '"';
}

bool isWrittenFolder(const TFileSystemNode& node) {
    return node.isFolder() || node.isDrive();
}

// The whole of a size that a hard link's node holds 1/share of (truncated), where the file's
// own figures are unknown: `shared` x `share`, or, for an allocated size, the one multiple
// of 512 that divides to `shared` when there is one (a share is at most 255).
int64_t wholeOfShare(int64_t shared, uint8_t share, bool allocated) {
    const int64_t low = shared * share;
    const int64_t high = low + share - 1;
    const int64_t blocks = (low + 511) / 512 * 512;
    return allocated && blocks <= high ? blocks : low;
}

// One entry's object, without the array bracket of a folder.
void appendEntry(std::string& out, const TFileSystemNode& node, bool folder) {
    out += "{\"name\":";
    appendName(out, node.getName());
    const uint32_t attributes = node.getAttributes();
    if (!folder) {
        // A hard link is written whole, with its inode and link count, as ncdu writes it
        // ("hlnkc" for readers of format 1.1), so that readers count the file once.
        const uint8_t share = node.getShareCount();
        const TNodeProxy* proxy = node.getProxy();
        uint64_t inode = 0;
        int64_t size = node.getSize();
        int64_t diskSize = node.getDiskSize();
        const bool linked = share > 1 && node.isLinked() && proxy &&
                            proxy->hardLinks().wholeFileOf(&node, inode, size, diskSize);
        if (linked && (size < 0 || diskSize < 0 || node.getChildCount() > 0)) {
            // A stream host's sizes hold its streams too.
            size = wholeOfShare(node.getSize(), share, false);
            diskSize = wholeOfShare(node.getDiskSize(), share, true);
        }
        out += ",\"asize\":";
        appendNumber(out, size);
        out += ",\"dsize\":";
        appendNumber(out, diskSize);
        if (linked) {
            out += ",\"ino\":";
            appendNumber(out, static_cast<int64_t>(inode));
            out += ",\"hlnkc\":true,\"nlink\":";
            appendNumber(out, share);
        }
    }
    if (node.getLastWriteTime() != 0) {
        out += ",\"mtime\":";
        appendNumber(out, std::max<int64_t>(0, platform::unixSecondsFromFileTime(node.getLastWriteTime())));
    }
    if (!folder && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        out += ",\"excluded\":\"otherfs\""; // a mount point the scan did not enter
    } else if (!folder && (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM))) {
        out += ",\"notreg\":true";
    }
    if (attributes & kReadErrorAttribute) {
        out += ",\"read_error\":true";
    }
    out += '}';
}

} // namespace

std::string writeNcduFile(int fd, const TFileSystemNode& root, const TNcduWriteOptions& options) {
    TOutput output(fd, options.gzip);
    std::string& out = output.buffer();
    out += "[1,2,{\"progname\":\"voluscope\",\"progver\":\"" VOLUSCOPE_VERSION "\",\"timestamp\":";
    appendNumber(out, options.timestamp);
    out += "},\n[";
    appendEntry(out, root, true);

    // The folders open on the way down, each with the index of its next child.
    struct TOpen {
        const TFileSystemNode* folder;
        int32_t next;
    };
    std::vector<TOpen> open{{&root, 0}};
    while (!open.empty()) {
        TOpen& top = open.back();
        if (top.next >= top.folder->getChildCount()) {
            out += ']';
            open.pop_back();
            continue;
        }
        const TFileSystemNode& child = *top.folder->getChild(top.next++);
        if (!child.isElement() || child.isPseudo() || child.isStreamNode() ||
            (options.keep && !options.keep(child))) {
            continue;
        }
        out += ",\n";
        if (isWrittenFolder(child)) {
            out += '[';
            appendEntry(out, child, true);
            open.push_back({&child, 0});
        } else {
            appendEntry(out, child, false);
        }
        output.flushIfFull();
    }
    out += "]\n";
    return output.finish();
}

} // namespace voluscope

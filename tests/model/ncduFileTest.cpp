// ncdu JSON export files: what the writer writes reads back as the same tree (names of any
// bytes, sizes, times, flags, gzip); hostile files are refused with the place where they
// broke; nesting at the bound loads and deeper trees are written without recursion.
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "model/ncduReader.h"
#include "model/ncduWriter.h"
#include "platform/clock.h"
#include "platform/fileAttributes.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace voluscope {
namespace {

using testing::RecordingProxy;
using testing::TempTree;

// Exercises writing node trees as ncdu JSON and loading them back, through files and directly from
// text. Trees come from nodes made by hand, from a real scan or from JSON literals; writeToFile
// saves them, loadNcduFile or loadNcduText reads them, and dump or the totals are compared. A load
// reports failure through its error text, with a null root and the byte where it stopped, so a
// test checks the error before it uses the root. Other tests feed it broken JSON, damaged gzip,
// tight memory limits and paths that are no regular files.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// One line per node, depth first: path, kind, sizes, time and attributes.
std::string dump(const TFileSystemNode& root) {
    std::string text;
    // Nodes wait on an explicit stack instead of the call stack, so the depth of the tree does not
    // matter.
    std::vector<const TFileSystemNode*> pending{&root};
    while (!pending.empty()) {
        const TFileSystemNode* node = pending.back();
        pending.pop_back();
        // The full path is part of each line, so a node under the wrong parent shows up as a
        // difference.
        text += node->getFullPath() + (node->isFolder() ? " folder " : " file ") +
                std::to_string(node->getSize()) + " " + std::to_string(node->getDiskSize()) + " " +
                std::to_string(node->getLastWriteTime()) + " " + std::to_string(node->getAttributes()) + "\n";
        // Pushed last to first, so that child 0 is popped first: children a and b are pushed as b,
        // a and printed as a, b.
        for (int32_t index = node->getChildCount() - 1; index >= 0; --index) {
            pending.push_back(node->getChild(index));
        }
    }
    return text;
}

// Writes `root` into a file of `scratch` and returns the file's path.
std::string writeToFile(const TempTree& scratch, const TFileSystemNode& root,
                        const TNcduWriteOptions& options, const std::string& name = "scan.json") {
    const std::string path = scratch.path(name);
    // O_TRUNC matters because tests write the same name more than once; a shorter document would
    // otherwise keep the tail of a longer one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    // The writer returns its error as text, and empty means success.
    EXPECT_EQ(writeNcduFile(fd, root, options), "");
    ::close(fd);
    return path;
}

// Leaves the outer array open after the metadata, so whatever is appended must supply the root
// folder and one final ']'.
const std::string kHeader = R"([1,2,{"progname":"voluscope","timestamp":1700000000},)";

TEST(NcduFile, WrittenTreesReadBackUnchanged) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/srv/da\"ta"));
    // The bytes ff and fe are no valid UTF-8, so the name can survive only if the writer keeps raw
    // bytes. The length is 3 + 2 = 5.
    TFolderNode* sub = TFolderNode::create(&proxy, root.get(), std::string("bin\xff\xfe", 5));
    TFileNode::Info info;
    info.size = 1234;
    info.diskSize = 4096;
    info.lastWriteTime = 133000000000000000ULL; // whole seconds survive
    info.attributes = FILE_ATTRIBUTE_ARCHIVE;
    // Quote, backslash, tab and byte 01 each need an escape in JSON; 21 is the name's length with
    // each of them as a single byte.
    TFileNode::create(&proxy, sub, std::string("quote\"back\\slash\ttab\x01", 21), info);
    info.attributes = FILE_ATTRIBUTE_SYSTEM;
    info.size = info.diskSize = 0;
    TFileNode::create(&proxy, root.get(), "fifo", info);
    // Loaded folders carry the directory attribute and dump prints attributes, so it is set by
    // hand on all three folders here.
    TFolderNode::create(&proxy, root.get(), "empty folder")->setAttributes(FILE_ATTRIBUTE_DIRECTORY);
    sub->setAttributes(FILE_ATTRIBUTE_DIRECTORY);
    root->setAttributes(FILE_ATTRIBUTE_DIRECTORY);

    TempTree scratch;
    for (const bool gzip : {false, true}) {
        TNcduWriteOptions options;
        options.timestamp = 1700000000;
        options.gzip = gzip;
        const std::string file = writeToFile(scratch, *root, options);
        // 1f 8b are the two bytes a gzip stream starts with; a plain file must not have them.
        EXPECT_EQ(readFile(file).substr(0, 2) == "\x1f\x8b", gzip);
        RecordingProxy readProxy;
        const TNcduLoad load = loadNcduFile(file, readProxy);
        // Asserted, because the root is null after a failed load and is dereferenced below.
        ASSERT_EQ(load.error, "");
        EXPECT_EQ(load.timestamp, 1700000000);
        EXPECT_EQ(load.progname, "voluscope");
        // The root, the two folders below it and the two files.
        EXPECT_EQ(load.entries, 5);
        EXPECT_EQ(dump(*load.root), dump(*root));
        EXPECT_TRUE(readProxy.notifications().empty()); // nothing announced while loading
    }
}

TEST(NcduFile, SizesFollowWhatAScanRecords) {
    // ncdu's folders carry their own blocks: a scan here counts files only. A file's disk
    // size is its "dsize", the allocated bytes; its size its "asize" (the allocated bytes
    // when fewer, as for a sparse file); a hard link carries its share of both.
    const std::string text = R"([1,2,{"progname":"ncdu","timestamp":5},
[{"name":"/r","asize":4096,"dsize":4096,"dev":2049,"mtime":7},
[{"name":"d","asize":4096,"dsize":4096},{"name":"small","asize":3,"dsize":4096,"ino":5,"hlnkc":true,"nlink":2}],
{"name":"sparse","asize":1000000,"dsize":8192},
{"name":"link","asize":1,"notreg":true,"mode":41471},
{"name":"mnt","excluded":"otherfs"},
[{"name":"locked","read_error":true}],
{"name":".hidden","asize":2,"dsize":4096,"mode":33060,"unknown":{"nested":[1,2.5e3,null,"x"]}}]])";
    RecordingProxy proxy;
    const TNcduLoad load = loadNcduText(text, proxy);
    ASSERT_EQ(load.error, "");
    const TFileSystemNode& root = *load.root;
    // small counts 3 / 2 = 1 as one of two links, sparse its 8192 allocated bytes instead of
    // 1,000,000, link 1 and .hidden 2: together 8196. The 4096 given for /r and d is not in the
    // sum.
    EXPECT_EQ(root.getSize(), 3 / 2 + 8192 + 1 + 2);
    // 2048 for the half of small, 8192 for sparse, nothing for link, which has no "dsize", and
    // 4096 for .hidden: 14336.
    EXPECT_EQ(root.getDiskSize(), 4096 / 2 + 8192 + 0 + 4096);
    EXPECT_EQ(root.getLastWriteTime(), platform::fileTimeFromUnix(7, 0));
    EXPECT_EQ(root.getChild(0)->getChild(0)->getShareCount(), 2);
    EXPECT_EQ(root.getChild(2)->getAttributes(), FILE_ATTRIBUTE_REPARSE_POINT);
    // An entry with "excluded" becomes a folder marked as a reparse point, though the file writes
    // it in braces like a file.
    EXPECT_EQ(root.getChild(3)->getAttributes(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    // Tests the one bit, so other attributes may be set beside it.
    EXPECT_TRUE(root.getChild(4)->getAttributes() & kReadErrorAttribute);
    // Mode 33060 is octal 100444, a regular file without write permission, hence read-only; hidden
    // comes from the leading dot. The key "unknown" is passed over with everything nested in it.
    EXPECT_EQ(root.getChild(5)->getAttributes(),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    // Written again, the flags and the link (whole, with its inode) come back as ncdu
    // writes them.
    TempTree scratch;
    const std::string again = readFile(writeToFile(scratch, root, {}));
    // The "dsize" of 0 is written out although the source text had none, and the mode is not
    // repeated.
    EXPECT_NE(again.find(R"({"name":"link","asize":1,"dsize":0,"notreg":true})"), std::string::npos) << again;
    EXPECT_NE(again.find(R"({"name":"mnt","asize":0,"dsize":0,"excluded":"otherfs"})"), std::string::npos);
    EXPECT_NE(again.find(R"([{"name":"locked","read_error":true}])"), std::string::npos);
    // The tree holds only a share of 1 and 2048 for this link, yet the file must show the whole 3
    // and 4096, or a second load would divide them again.
    EXPECT_NE(again.find(R"({"name":"small","asize":3,"dsize":4096,"ino":5,"hlnkc":true,"nlink":2})"),
              std::string::npos)
        << again;
}

TEST(NcduFile, AnNcduExportGivesTheTotalsNcduShowsForItsFiles) {
    // What `ncdu -0 -o` (1.18) writes for a tree with a 1-byte file, a sparse file that
    // occupies nothing (ncdu leaves a 0 out), an empty file and a file of 10,000 bytes with
    // three names in two folders; and the same as writers before "nlink" wrote it, where the
    // names found in the file tell the link count. ncdu shows 28,672 bytes on disk, of
    // which its three folders' own blocks are 12,288: the files occupy 16,384.
    const std::string current = R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1797404400},
[{"name":"/tmp/nc","asize":4096,"dsize":4096,"dev":65024},
[{"name":"b","asize":4096,"dsize":4096},
{"name":"l3","asize":10000,"dsize":12288,"ino":10953377,"hlnkc":true,"nlink":3}],
{"name":"one","asize":1,"dsize":4096},
{"name":"sparse","asize":1000000},
{"name":"empty"},
[{"name":"a","asize":4096,"dsize":4096},
{"name":"l1","asize":10000,"dsize":12288,"ino":10953377,"hlnkc":true,"nlink":3},
{"name":"l2","asize":10000,"dsize":12288,"ino":10953377,"hlnkc":true,"nlink":3}]]])";
    std::string older = current;
    // Each round searches from the start again, as erasing shifts the text; the loop ends when no
    // link count is left.
    for (size_t at = older.find(R"(,"nlink":3)"); at != std::string::npos; at = older.find(R"(,"nlink":3)")) {
        older.erase(at, std::string(R"(,"nlink":3)").size());
    }
    // Both texts must give identical totals. In the second, the count of 3 can only come from
    // finding three entries with the same inode.
    for (const auto& [label, text] : {std::pair{"with nlink", current}, std::pair{"hlnkc only", older}}) {
        SCOPED_TRACE(label);
        RecordingProxy proxy;
        const TNcduLoad load = loadNcduText(text, proxy);
        ASSERT_EQ(load.error, "");
        const TFileSystemNode& root = *load.root;
        // 28,672 less three folders of 4096 is 16,384: 4096 for one and 3 times 4096 for the
        // links. The sparse and the empty file add nothing.
        EXPECT_EQ(root.getDiskSize(), 28672 - 3 * 4096);
        // Each link counts 10000 / 3 = 3333, so the three make 9999 and the total is 1,010,000. A
        // missing "dsize" does not reduce the sparse file's size to 0.
        EXPECT_EQ(root.getSize(), 1 + 1000000 + 3 * (10000 / 3)); // each link's share truncates
        const TFileSystemNode* a = root.findChild("a", -1);
        ASSERT_NE(a, nullptr);
        for (const TFileSystemNode* link : {a->getChild(0), a->getChild(1), root.getChild(0)->getChild(0)}) {
            EXPECT_EQ(link->getShareCount(), 3) << link->getFullPath();
            EXPECT_EQ(link->getDiskSize(), 4096) << link->getFullPath();
        }
        // Two of the three names lie in a, so it gets two shares of 4096.
        EXPECT_EQ(a->getDiskSize(), 8192);
    }
}

TEST(NcduFile, SavedScansWithHardLinksOpenWithTheSameTotals) {
    TempTree tree;
    // 10001 is not divisible by 3, so the scan and the load agree only if both round a link's
    // share the same way.
    const std::string first = tree.makeFile("a/first", 10001);
    testing::makeHardLink(first, tree.path("a/second"));
    testing::makeHardLink(first, tree.path("b/third"));
    tree.makeFile("b/own", 700);
    tree.makeSparseFile("b/hole", 1 << 20);
    RecordingProxy proxy;
    TRootNodePtr scanned(TFolderNode::create(&proxy, nullptr, tree.root()));
    {
        testing::TestScanControl control;
        const TReadGuard read(proxy);
        static_cast<TFolderNode*>(scanned.get())->scanFolder(control, 0);
    }
    struct stat info {};
    // The inode number is needed for the expected text; it is the same for all three names.
    ASSERT_EQ(::lstat(first.c_str(), &info), 0);

    TempTree scratch;
    const std::string saved = writeToFile(scratch, *scanned, {});
    const std::string text = readFile(saved);
    // Every name whole, with its inode and link count; "dsize" is the allocated bytes.
    const std::string linkFields = R"("asize":10001,"dsize":)" +
                                   std::to_string(testing::allocatedBytes(first)) + R"(,"ino":)" +
                                   std::to_string(info.st_ino) + R"(,"hlnkc":true,"nlink":3)";
    size_t names = 0;
    // Counts the places where the link's fields appear, one for each name.
    for (size_t at = text.find(linkFields); at != std::string::npos; at = text.find(linkFields, at + 1)) {
        ++names;
    }
    EXPECT_EQ(names, 3u) << text;
    EXPECT_NE(text.find(R"({"name":"own","asize":700,"dsize":)" +
                        std::to_string(testing::allocatedBytes(tree.path("b/own")))),
              std::string::npos)
        << text;

    RecordingProxy readProxy;
    const TNcduLoad load = loadNcduFile(saved, readProxy);
    ASSERT_EQ(load.error, "");
    EXPECT_EQ(load.root->getSize(), scanned->getSize());
    EXPECT_EQ(load.root->getDiskSize(), scanned->getDiskSize());
    // The folder's own total is compared too, since shares given to the wrong folder could still
    // add up at the root.
    EXPECT_EQ(load.root->findChild("b", -1)->getDiskSize(), scanned->findChild("b", -1)->getDiskSize());
    // Saved once more, the loaded tree writes the same links.
    EXPECT_EQ(readFile(writeToFile(scratch, *load.root, {}, "again.json")), text);
}

// One broken document and the refusal it must bring. The message is matched as a part of the
// error, so the text around it is free to differ.
struct HostileCase {
    const char* label;
    std::string text;
    std::string message; // a part of the error
    long offset;         // the byte named, or -1 when not checked
};

// Builds `levels` folders inside one another with `inner` in the deepest. No comma follows the
// last folder's name, so a non-empty `inner` must bring its own: nested(2, ",X") gives the header,
// then [{"name":"/r"},[{"name":"d"},X]] and the final bracket.
std::string nested(int levels, const std::string& inner) {
    std::string text = kHeader;
    for (int level = 0; level < levels; ++level) {
        text +=
            "[{\"name\":\"" + std::string(level == 0 ? "/r" : "d") + "\"}" + (level + 1 < levels ? "," : "");
    }
    text += inner;
    // One bracket for each folder, then one for the array the header opened.
    text += std::string(static_cast<size_t>(levels), ']') + "]";
    return text;
}

TEST(NcduFile, HostileFilesAreRefusedWithWhereTheyBroke) {
    // Ends with a comma inside the open root folder, so a case adds its entry and "]]" to be well
    // formed apart from its one defect.
    const std::string root = kHeader + R"([{"name":"/r"},)";
    // 20000 opening brackets, twice the bound and never closed: the refusal has to come from the
    // depth, before the text runs out.
    std::string deepValue = root + R"({"name":"a","x":)" + std::string(20000, '[');
    // Offsets count from 0 and name the place the parser had reached: for "[2,0" that is 2, just
    // behind the version digit, and for the root that is a file it is the '{' right after the
    // header. In "sizes overflow" each number fits in 64 bits, the first being the largest that
    // does, and only their sum is too big.
    const std::vector<HostileCase> cases = {
        {"empty", "", "ends early", 0},
        {"not json", "hello", "expected '['", 0},
        {"other version", R"([2,0,{},[{"name":"/r"}]])", "format version 2 is not supported", 2},
        {"truncated", root + R"({"name":"a","asi)", "ends early", -1},
        {"truncated after entry", root + R"({"name":"a"})", "ends early", -1},
        {"root is a file", kHeader + R"({"name":"/r"}])", "root folder's '['",
         static_cast<long>(kHeader.size())},
        {"size as text", root + R"({"name":"a","asize":"12"}]])", "a whole number for \"asize\"", -1},
        {"negative", root + R"({"name":"a","dsize":-1}]])", "\"dsize\" must not be negative", -1},
        {"huge number", root + R"({"name":"a","asize":99999999999999999999}]])", "larger than", -1},
        {"fraction", root + R"({"name":"a","asize":1.5}]])", "must be a whole number", -1},
        {"leading zero", root + R"({"name":"a","asize":007}]])", "leading zero", -1},
        {"leading zero skipped", root + R"({"name":"a","other":01}]])", "leading zero", -1},
        {"bare exponent", root + R"({"name":"a","other":1e}]])", "a malformed number", -1},
        {"bare fraction", root + R"({"name":"a","other":1.}]])", "a malformed number", -1},
        {"sizes overflow", root + R"({"name":"a","asize":9223372036854775807},{"name":"b","asize":1}]])",
         "add up to more than", -1},
        {"time out of range", root + R"({"name":"a","mtime":99999999999999}]])", "\"mtime\" is larger", -1},
        {"flag as number", root + R"({"name":"a","notreg":1}]])", "true or false for \"notreg\"", -1},
        {"slash in name", root + R"({"name":"a/b"}]])", "no single path component", -1},
        {"dot dot", root + R"({"name":".."}]])", "no single path component", -1},
        {"nul in name", root + R"({"name":"a\u0000b"}]])", "NUL byte", -1},
        {"empty name", root + R"({"name":""}]])", "empty name", -1},
        {"no name", root + R"({"asize":1}]])", "without a name", -1},
        {"raw control byte", root + "{\"name\":\"a\nb\"}]]", "control character", -1},
        {"lone surrogate", root + R"({"name":"\udc00"}]])", "unpaired surrogate", -1},
        {"bad escape", root + R"({"name":"\q"}]])", "unknown escape", -1},
        {"long name", root + "{\"name\":\"" + std::string(40000, 'n') + "\"}]]", "longer than 32768", -1},
        {"missing comma", root + R"({"name":"a"} {"name":"b"}]])", "expected ',' or ']'", -1},
        {"number as entry", root + R"(5]])", "a file's '{' or a folder's '['", -1},
        {"trailing data", root + R"({"name":"a"}]] [])", "after the end", -1},
        {"deep folders", nested(10001, ""), "folders nested deeper than 10000", -1},
        {"deep value", deepValue, "values nested deeper than 10000", -1},
    };
    for (const HostileCase& hostile : cases) {
        SCOPED_TRACE(hostile.label);
        RecordingProxy proxy;
        const TNcduLoad load = loadNcduText(hostile.text, proxy);
        EXPECT_EQ(load.root, nullptr);
        EXPECT_NE(load.error.find(hostile.message), std::string::npos) << load.error;
        // The last occurrence is taken, because a message could contain the same words earlier.
        const size_t at = load.error.rfind(" at byte ");
        ASSERT_NE(at, std::string::npos) << load.error;
        // 9 is the length of " at byte ", so the number starts there.
        const long offset = std::stol(load.error.substr(at + 9));
        // Equality is allowed: a document that ends early breaks just behind its last byte.
        EXPECT_LE(offset, static_cast<long>(hostile.text.size()));
        if (hostile.offset >= 0) {
            EXPECT_EQ(offset, hostile.offset) << load.error;
        }
    }
}

TEST(NcduFile, NestingAtTheBoundLoadsAndDeeperTreesAreWritten) {
    RecordingProxy proxy;
    // Exactly 10000 levels, the last depth accepted; the table above shows 10001 refused.
    const TNcduLoad load = loadNcduText(nested(10000, R"(,{"name":"leaf","asize":9})"), proxy);
    ASSERT_EQ(load.error, "");
    // The leaf's 9 bytes must reach the root through every level.
    EXPECT_EQ(load.root->getSize(), 9);

    // A tree deeper than any reader accepts is still written, without recursion.
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/deep"));
    TFileSystemNode* at = root.get();
    // Adds 12000 folders below the root, 12001 in all.
    for (int level = 0; level < 12000; ++level) {
        at = TFolderNode::create(&proxy, at, "d");
    }
    TempTree scratch;
    const std::string text = readFile(writeToFile(scratch, *root, {}));
    // One bracket for each of the 12001 folders and one for the outer array; no name contains one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 12000 + 2);
    const TNcduLoad deep = loadNcduText(text, proxy);
    EXPECT_NE(deep.error.find("folders nested deeper than 10000"), std::string::npos);
}

TEST(NcduFile, GzipBombsAndDamagedGzipAreRefused) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/r"));
    TFileNode::Info info;
    // Only ten different names repeat through 20000 entries, so the text shrinks to far less than
    // a tenth.
    for (int index = 0; index < 20000; ++index) {
        TFileNode::create(&proxy, root.get(),
                          "file-with-a-long-repetitive-name-" + std::to_string(index % 10), info);
    }
    TempTree scratch;
    TNcduWriteOptions options;
    options.gzip = true;
    const std::string file = writeToFile(scratch, *root, options, "scan.json.gz");
    TNcduLimits limits;
    // With a minimum of 0, the factor alone decides. The same tree loads under the default limits
    // at the end of this test.
    limits.minExpansionBytes = 0;
    limits.maxExpansionFactor = 10;
    const TNcduLoad bomb = loadNcduFile(file, proxy, limits);
    EXPECT_NE(bomb.error.find("expands to more than"), std::string::npos) << bomb.error;

    // Damage anywhere is found: in the data, in the trailer's checksum and length, and
    // after the last member; a second complete member is read on.
    const std::string whole = readFile(file);
    std::string flipped = whole;
    // A gzip member ends in eight bytes, four of checksum and then four of length. The sixth from
    // the end lies in the checksum.
    flipped[whole.size() - 6] ^= 0x01; // the checksum
    std::string lengthWrong = whole;
    // The second byte from the end belongs to the length, so the data and its checksum stay right
    // and only the length disagrees.
    lengthWrong[whole.size() - 2] ^= 0x01;
    // After a complete member only another member may follow, so plain text behind it is refused,
    // while 40 bytes of a second member count as a stream cut short.
    const struct {
        const char* label;
        std::string bytes;
        const char* message; // empty: loads
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), "ends early"},
        {"cut in the trailer", whole.substr(0, whole.size() - 3), "ends early"},
        {"checksum", flipped, "damaged"},
        {"length", lengthWrong, "damaged"},
        {"garbage after", whole + "garbage", "data follows the end of the gzip stream"},
        {"a plain copy after", whole + readFile(writeToFile(scratch, *root, {}, "plain.json")),
         "data follows the end of the gzip stream"},
        {"half a member after", whole + whole.substr(0, 40), "ends early"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so all bytes are in the file
        // before it is loaded.
        std::ofstream(scratch.path("damaged.gz"), std::ios::binary | std::ios::trunc) << c.bytes;
        const TNcduLoad load = loadNcduFile(scratch.path("damaged.gz"), proxy);
        EXPECT_EQ(load.root, nullptr) << c.label;
        EXPECT_NE(load.error.find(c.message), std::string::npos) << c.label << ": " << load.error;
        EXPECT_EQ(load.error.find("<fd:"), std::string::npos) << "zlib's name for a stream: " << load.error;
        EXPECT_NE(load.error.find(" at byte "), std::string::npos) << load.error;
    }
    // Two members one after another: one document split in two, as gzip writes appended data.
    const std::string plain = readFile(writeToFile(scratch, *root, {}, "plain.json"));
    const std::string twoMembers = scratch.path("two.json.gz");
    // head takes bytes 1 to 1000 and tail starts at 1001, so neither half is a document by itself;
    // the reader must join the members without a gap.
    ASSERT_EQ(std::system(("head -c 1000 " + scratch.path("plain.json") + " | gzip > " + twoMembers +
                           " && tail -c +1001 " + scratch.path("plain.json") + " | gzip >> " + twoMembers)
                              .c_str()),
              0);
    const TNcduLoad joined = loadNcduFile(twoMembers, proxy);
    EXPECT_EQ(joined.error, "");
    // The root and its 20000 files.
    EXPECT_EQ(joined.entries, int64_t{20001});
}

// A load's memory is bounded by the file (so many bytes of it make so many entries at most)
// and by the machine; either bound refuses the file where it is passed, with the open
// folders of the partial tree freed (the refusals come deep inside a chain of folders).
TEST(NcduFile, TheMemoryBudgetBoundsALoadByItsFileAndByTheMachine) {
    // The root folder stays open here, and each level below adds its own leading comma.
    std::string text = kHeader + R"([{"name":"/r"})";
    for (int level = 0; level < 300; ++level) {
        // Opens a folder without closing it, so the next level lands inside this one, after its 30
        // files.
        text += R"(,[{"name":"d)" + std::to_string(level) + R"("})";
        for (int index = 0; index < 30; ++index) {
            text += R"(,{"name":"f)" + std::to_string(index) + R"(","asize":1})";
        }
    }
    // 300 brackets for the chain, then one for the root and one for the outer array.
    text += std::string(300, ']') + "]]";
    // The root, and for each of 300 levels one folder and 30 files: 9301.
    const int64_t entries = 1 + 300 * 31;
    // The text has about 24 bytes for an entry. At 3 bytes of memory for each, that allows some 73
    // an entry, which is too little; the minimum in the last case allows 200 an entry and wins
    // over the 1 per byte. The machine's bound has room for 2000 entries of the 9301, so that load
    // breaks off partway.
    const struct {
        const char* label;
        uint64_t maxMemoryBytes;
        uint64_t minMemoryBytes;
        uint64_t memoryPerInputByte;
        const char* message; // empty: loads
    } cases[] = {
        {"within both bounds", 0, 0, 100, ""},
        {"the machine's bound", 2000 * kNcduEntryBytes, 0, 100, "more memory than this machine gives a load"},
        {"more entries than the bytes hold", 0, 0, 3, "more entries than a saved scan of its size holds"},
        {"a small file still gets the minimum", 0, uint64_t{entries} * 200, 1, ""},
    };
    for (const auto& c : cases) {
        RecordingProxy proxy;
        TNcduLimits limits;
        limits.maxMemoryBytes = c.maxMemoryBytes;
        limits.minMemoryBytes = c.minMemoryBytes;
        limits.memoryPerInputByte = c.memoryPerInputByte;
        const TNcduLoad load = loadNcduText(text, proxy, limits);
        if (*c.message == '\0') {
            EXPECT_EQ(load.error, "") << c.label;
            EXPECT_EQ(load.entries, entries) << c.label;
            // The checks below are for refusals only.
            continue;
        }
        EXPECT_EQ(load.root, nullptr) << c.label;
        EXPECT_NE(load.error.find(c.message), std::string::npos) << c.label << ": " << load.error;
        EXPECT_NE(load.error.find(" at byte "), std::string::npos) << c.label << ": " << load.error;
    }
}

TEST(NcduFile, WhatIsNoRegularFileIsRefusedAtOnce) {
    TempTree scratch;
    const std::string fifo = scratch.path("scan.fifo");
    // Opening a FIFO for reading normally blocks until a writer comes, and this one never gets
    // any, so a loader that waited would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RecordingProxy proxy;
    // The other two fail differently if read: /dev/zero never ends, and a folder can be opened but
    // not read as a file. All three must get the same plain answer.
    for (const std::string& path : {fifo, std::string("/dev/zero"), scratch.root()}) {
        const TNcduLoad load = loadNcduFile(path, proxy); // returns at once: no writer is waited for
        EXPECT_EQ(load.root, nullptr) << path;
        EXPECT_NE(load.error.find("not a regular file"), std::string::npos) << path << ": " << load.error;
    }
}

} // namespace
} // namespace voluscope

// Judging elements of a real node tree: masks, folder masks at several depths, sizes, ages
// against a fixed now, tags on folders and files, attributes, streams, and the verdicts on
// renames and tag changes.
#include "filter/filterEngine.h"
#include "filter/filterQueries.h"
#include "model/driveNode.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "platform/clock.h"
#include "platform/fileAttributes.h"
#include "support/recordingProxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace voluscope;

namespace {

constexpr uint64_t kSecond = platform::kFileTimeTicksPerSecond;
constexpr uint64_t kDay = 86400 * kSecond;
const uint64_t kNow = platform::fileTimeFromUnix(1765800000, 0);

// A drive with folders, files, tags and a stream host, plus a folder root:
//
// /media/disk (drive)                      /srv/temp (folder root)
//   root.txt                                 under-root.txt
//   windows/                                 sub/ -> deep.txt
//     notes.txt
//     temp/
//       x.tmp
//       data/ -> abc.txt
//       host.bin (::$DATA, :s1:$DATA stream)
//   data/ [blue] -> abc.txt, plain.bin (::$DATA, :s2:$DATA stream)
//   Program Files/ -> app/ -> app.exe ; temp/ -> p.txt
//   photos/ [red] -> a.jpg, b.png [blue], c.gif [green]
//   sizes/ -> exact-1mb, below-1mb, sparse (2 MB, 4 KB on disk)
//   ages/ -> w10 (written 10 s ago), w11, w0 (no dates), future (1 s ahead), old (10 days)
//   attributes/ -> archive, archive-hidden, system, readonly
//   temp-new/ -> t.txt ; archive/ -> temp-inner/ -> i.txt ; plain/ -> p.txt
class FilterVerdictTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = TDriveNode::create(&proxy_, nullptr, "/media/disk");
        driveRoot_.reset(drive_);
        folderRoot_.reset(TFolderNode::create(&proxy_, nullptr, "/srv/temp"));

        file(drive_, "root.txt");
        TFileSystemNode* windows = folder(drive_, "windows");
        file(windows, "notes.txt");
        TFileSystemNode* temp = folder(windows, "temp");
        file(temp, "x.tmp");
        file(folder(temp, "data"), "abc.txt");
        streamHost(temp, "host.bin", ":s1:$DATA");

        TFileSystemNode* data = folder(drive_, "data");
        data->setTags(TAG_BLUE, false);
        file(data, "abc.txt");
        streamHost(data, "plain.bin", ":s2:$DATA");

        TFileSystemNode* programs = folder(drive_, "Program Files");
        file(folder(programs, "app"), "app.exe");
        file(folder(programs, "temp"), "p.txt");

        TFileSystemNode* photos = folder(drive_, "photos");
        photos->setTags(TAG_RED, false);
        file(photos, "a.jpg");
        file(photos, "b.png")->setTags(TAG_BLUE, false);
        file(photos, "c.gif")->setTags(TAG_GREEN, false);

        TFileSystemNode* sizes = folder(drive_, "sizes");
        file(sizes, "exact-1mb", {.size = 1000000, .diskSize = 1048576});
        file(sizes, "below-1mb", {.size = 1048575, .diskSize = 1048575});
        file(sizes, "sparse", {.size = 2 * 1048576, .diskSize = 4096});

        TFileSystemNode* ages = folder(drive_, "ages");
        file(ages, "w10", {.creationTime = kNow - 10 * kSecond, .lastWriteTime = kNow - 10 * kSecond});
        file(ages, "w11", {.creationTime = kNow - 11 * kSecond, .lastWriteTime = kNow - 11 * kSecond});
        file(ages, "w0", {});
        file(ages, "future", {.lastWriteTime = kNow + kSecond});
        file(ages, "old",
             {.creationTime = kNow - 40 * kDay,
              .lastAccessTime = kNow - 10 * kDay,
              .lastWriteTime = kNow - 10 * kDay});

        TFileSystemNode* attributes = folder(drive_, "attributes");
        file(attributes, "archive", {.attributes = FILE_ATTRIBUTE_ARCHIVE});
        file(attributes, "archive-hidden", {.attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN});
        file(attributes, "system", {.attributes = FILE_ATTRIBUTE_SYSTEM});
        file(attributes, "readonly", {.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE});

        file(folder(drive_, "temp-new"), "t.txt");
        file(folder(folder(drive_, "archive"), "temp-inner"), "i.txt");
        file(folder(drive_, "plain"), "p.txt");

        file(folderRoot_.get(), "under-root.txt");
        file(folder(folderRoot_.get(), "sub"), "deep.txt");
    }

    TFileSystemNode* folder(TFileSystemNode* parent, std::string_view name) {
        return TFolderNode::create(&proxy_, parent, name);
    }
    TFileSystemNode* file(TFileSystemNode* parent, std::string_view name, TFileNode::Info info = {}) {
        return TFileNode::create(&proxy_, parent, name, info);
    }
    // A file holding its main data and one alternate stream, as the stream scan builds it.
    void streamHost(TFileSystemNode* parent, std::string_view name, std::string_view stream) {
        TFileSystemNode* host = file(parent, name);
        file(host, "::$DATA", {.size = 100, .diskSize = 4096, .attributes = FILE_ATTRIBUTE_ARCHIVE});
        file(host, stream,
             {.size = 26, .diskSize = 4096, .attributes = FILE_ATTRIBUTE_ARCHIVE, .streamNode = true});
    }

    // The node at `path`: "/"-separated names below the drive, or below the folder root
    // when the path starts with "@/".
    const TFileSystemNode& at(std::string_view path) const {
        const TFileSystemNode* node = drive_;
        if (path.starts_with("@")) {
            node = folderRoot_.get();
            path.remove_prefix(1);
        }
        while (!path.empty()) {
            path.remove_prefix(1); // the "/"
            const size_t end = path.find('/');
            const std::string_view name = path.substr(0, end);
            node = node->findChild(name, -1);
            if (node == nullptr) {
                ADD_FAILURE() << "no node " << name;
                return *drive_;
            }
            path = end == std::string_view::npos ? std::string_view() : path.substr(end);
        }
        return *node;
    }

    // The verdict in a plain filter pass: the node's ancestors' tags, no change.
    TFilterVerdict judge(const TFilterEngine& filter, std::string_view path,
                         const TFileModifiedAttributes& change = {}) const {
        const TFileSystemNode& node = at(path);
        return filter.evaluate(node, kNow, node.getInheritedTags(), change);
    }

    voluscope::testing::RecordingProxy proxy_;
    TFileSystemNode* drive_ = nullptr;
    TRootNodePtr driveRoot_;
    TRootNodePtr folderRoot_;
};

struct Expectation {
    std::string path;
    bool visible;
};

struct Case {
    std::string filter;
    std::vector<Expectation> expectations;
};

const TFilterVerdict kVisible{true, false};
const TFilterVerdict kHidden{false, false};

} // namespace

TEST_F(FilterVerdictTest, PlainPass) {
    const std::vector<Case> cases = {
        // No terms: everything passes.
        {"", {{"", true}, {"/windows", true}, {"/root.txt", true}, {"/data/plain.bin/:s2:$DATA", true}}},
        // Name masks judge leaves only; a negative mask wins.
        {"*.jpg",
         {{"/photos/a.jpg", true},
          {"/photos/b.png", false},
          {"/windows", true},
          {"/windows/temp/data", true}}},
        {"|*.tmp", {{"/windows/temp/x.tmp", false}, {"/windows/notes.txt", true}, {"/windows/temp", true}}},
        {"*.jpg;*.png", {{"/photos/a.jpg", true}, {"/photos/b.png", true}, {"/photos/c.gif", false}}},
        {"*.jpg;|a*", {{"/photos/a.jpg", false}}},
        {"*.JPG", {{"/photos/a.jpg", true}}},
        // Include folder masks: a matching folder anywhere above; containers above stay.
        {"\\temp",
         {{"/windows/temp/data/abc.txt", true},
          {"/windows/temp/x.tmp", true},
          {"/data/abc.txt", false},
          {"/root.txt", false},
          {"/windows/notes.txt", false},
          {"", true},
          {"/windows", true},
          {"/windows/temp", true},
          {"/windows/temp/data", true},
          {"/data", false},
          {"/photos", false},
          {"/Program Files", true}}},
        // Exclude folder masks only: everything outside passes, also directly under the drive.
        {"|\\temp",
         {{"/root.txt", true},
          {"/windows/notes.txt", true},
          {"/windows/temp/x.tmp", false},
          {"/windows/temp/data/abc.txt", false},
          {"/Program Files/temp/p.txt", false},
          {"/Program Files/app/app.exe", true}}},
        {"|\\progr*", {{"/Program Files/app/app.exe", false}, {"/windows/notes.txt", true}}},
        // Both kinds: an excluded ancestor hides what an included one would show.
        {"\\temp;|\\progr*",
         {{"/windows/temp/x.tmp", true},
          {"/Program Files/temp/p.txt", false},
          {"/Program Files/app/app.exe", false},
          {"/photos", false}}},
        // Folder masks and name masks together.
        {"\\temp;*.txt", {{"/windows/temp/data/abc.txt", true}, {"/windows/temp/x.tmp", false}}},
        // A folder root takes part with its full path.
        {"\\temp", {{"@/under-root.txt", false}, {"@/sub/deep.txt", false}}},
        {"\\*/temp", {{"@/under-root.txt", true}, {"@/sub/deep.txt", true}, {"@/sub", true}}},
        {"|\\*/temp", {{"@/under-root.txt", false}}},
        // Streams lie where their file lies (the file is a container).
        {"\\temp",
         {{"/windows/temp/host.bin", true},
          {"/windows/temp/host.bin/::$DATA", true},
          {"/windows/temp/host.bin/:s1:$DATA", true},
          {"/data/plain.bin/::$DATA", false}}},
        {"|\\temp", {{"/windows/temp/host.bin/:s1:$DATA", false}, {"/data/plain.bin/:s2:$DATA", true}}},
        // Tags: inherited from folders, own tags on files; containers only by excluded tags.
        {":red",
         {{"/photos/a.jpg", true},
          {"/photos/b.png", true},
          {"/windows/notes.txt", false},
          {"/windows", true},
          {"/photos", true}}},
        {"|:blue",
         {{"/data", false},
          {"/data/abc.txt", false},
          {"/data/plain.bin/:s2:$DATA", false},
          {"/photos/b.png", false},
          {"/photos/a.jpg", true},
          {"/photos", true}}},
        {":tag:red-green", {{"/photos/a.jpg", true}, {"/photos/c.gif", false}}},
        {":tag:blue+green", {{"/photos/a.jpg", false}, {"/photos/c.gif", true}, {"/data/abc.txt", true}}},
        // Sizes: bounds inclusive, disk size by default, logical size with "s".
        {">1mb",
         {{"/sizes/exact-1mb", true},
          {"/sizes/below-1mb", false},
          {"/sizes/sparse", false},
          {"/sizes", true}}},
        {"<1mb", {{"/sizes/exact-1mb", true}, {"/sizes/below-1mb", true}, {"/sizes/sparse", true}}},
        {"s>1mb", {{"/sizes/exact-1mb", false}, {"/sizes/below-1mb", false}, {"/sizes/sparse", true}}},
        {"s<999999b", {{"/sizes/exact-1mb", false}}},
        {">1tb", {{"/sizes/sparse", false}, {"", true}}},
        // Ages against the fixed now; a missing date is very old; a date ahead of now is new.
        {"m<10s",
         {{"/ages/w10", true},
          {"/ages/w11", false},
          {"/ages/w0", false},
          {"/ages/future", true},
          {"/ages", true}}},
        {"m>10s", {{"/ages/w10", true}, {"/ages/w11", true}, {"/ages/w0", true}, {"/ages/future", false}}},
        {">5d", {{"/ages/old", true}, {"/ages/w10", false}, {"/ages/w0", true}}},
        {"c>1month", {{"/ages/old", true}, {"/ages/w11", false}}},
        {"c<11s", {{"/ages/w11", true}, {"/ages/w10", true}, {"/ages/w0", false}}},
        {"acc<1w", {{"/ages/old", false}, {"/ages/w10", false}}},
        {"acc>1w", {{"/ages/old", true}, {"/ages/w10", true}}},
        {"<0d", {{"/ages/w0", true}, {"/ages/future", true}}},
        // Attributes: all required bits, none of the excluded ones.
        {":attr:a+h",
         {{"/attributes/archive", false}, {"/attributes/archive-hidden", true}, {"/attributes", true}}},
        {":attr:-s", {{"/attributes/system", false}, {"/attributes/archive", true}}},
        {"|:attr:r", {{"/attributes/readonly", false}, {"/attributes/archive", true}}},
        {":attr:a-r", {{"/attributes/readonly", false}, {"/attributes/archive", true}}},
        // Streams: only streams remain, their files stay as containers.
        {":attr:ads",
         {{"/data/plain.bin/:s2:$DATA", true},
          {"/data/plain.bin/::$DATA", false},
          {"/data/plain.bin", true},
          {"/data/abc.txt", false}}},
        {"|:attr:ads", {{"/data/plain.bin/:s2:$DATA", false}, {"/data/plain.bin/::$DATA", true}}},
    };
    for (const Case& c : cases) {
        const TFilterEngine filter(c.filter);
        ASSERT_TRUE(filter.getErrors().empty()) << c.filter;
        for (const Expectation& e : c.expectations) {
            EXPECT_EQ(judge(filter, e.path), (e.visible ? kVisible : kHidden))
                << "filter " << c.filter << " on " << (e.path.empty() ? "the drive" : e.path);
        }
    }
}

TEST_F(FilterVerdictTest, InheritedTagsComeFromTheCaller) {
    // The filter judges with the tags it is given, not by walking up itself.
    const TFilterEngine filter(":red");
    const TFileSystemNode& file = at("/windows/notes.txt");
    EXPECT_FALSE(filter.evaluate(file, kNow, 0, {}).visible);
    EXPECT_TRUE(filter.evaluate(file, kNow, TAG_RED, {}).visible);
    const TFilterEngine excluding("|:red");
    EXPECT_FALSE(excluding.evaluate(at("/windows"), kNow, TAG_RED, {}).visible);
}

TEST_F(FilterVerdictTest, ChangesOfTagsAndNames) {
    const auto tagChange = [](uint8_t tags) {
        TFileModifiedAttributes change;
        change.changedTags = tags;
        return change;
    };
    const auto rename = [](std::string oldName, std::string newName) {
        TFileModifiedAttributes change;
        change.oldName = std::move(oldName);
        change.newName = std::move(newName);
        return change;
    };
    struct ChangeCase {
        std::string filter;
        std::string path;
        TFileModifiedAttributes change;
        TFilterVerdict expected;
    };
    const std::vector<ChangeCase> cases = {
        // Without terms nothing asks for a refilter; without folder masks a rename never
        // does (no verdict below depends on a folder's name), with them it may (below).
        {"", "/windows", tagChange(TAG_RED), {true, false}},
        {"", "/windows", rename("old", "windows"), {true, false}},
        {"*.txt;>1kb;:red", "/windows", rename("old", "windows"), {true, false}},
        {"", "/windows/notes.txt", rename("old.txt", "notes.txt"), {true, false}},
        // A change of a required tag: containers without that tag in or above them go.
        {":red", "/windows", tagChange(TAG_RED), {false, false}},
        {":red", "/windows", tagChange(TAG_YELLOW), {true, false}},
        {":red", "/photos", tagChange(TAG_RED), {true, true}},
        {":red", "", tagChange(TAG_RED), {true, true}},          // photos below is red
        {":blue", "/photos", tagChange(TAG_BLUE), {true, true}}, // b.png below is blue
        {":red", "/photos/a.jpg", tagChange(TAG_RED), {true, false}},
        // An excluded tag: the change asks for a refilter where the container stays.
        {"|:blue", "/windows", tagChange(TAG_BLUE), {true, true}},
        {"|:blue", "/data", tagChange(TAG_BLUE), {false, false}},
        // Renames under include folder masks, for folders without a matching ancestor.
        {"\\temp*", "/temp-new", rename("temp-old", "temp-new"), {true, false}},
        {"\\temp*", "/temp-new", rename("stuff", "temp-new"), {true, true}},
        {"\\temp*", "/archive", rename("temp-old", "archive"), {true, true}},
        {"\\temp*", "/plain", rename("temp-old", "plain"), {false, false}},
        {"\\temp*", "/archive/temp-inner", rename("temp-a", "temp-inner"), {true, false}},
        // Below a matching folder a rename needs a refilter.
        {"\\temp*", "/archive/temp-inner", rename("x", "temp-inner"), {true, true}},
    };
    for (const ChangeCase& c : cases) {
        const TFilterEngine filter(c.filter);
        EXPECT_EQ(judge(filter, c.path, c.change), c.expected)
            << "filter " << c.filter << " on " << (c.path.empty() ? "the drive" : c.path) << " with tags "
            << int(c.change.changedTags) << " rename " << c.change.oldName << " -> " << c.change.newName;
    }
}

TEST_F(FilterVerdictTest, NodeQueries) {
    EXPECT_TRUE(hasTaggedDescendant(*drive_, TAG_RED));
    EXPECT_TRUE(hasTaggedDescendant(at("/photos"), TAG_GREEN));
    EXPECT_FALSE(hasTaggedDescendant(at("/photos"), TAG_RED)); // its own tag does not count
    EXPECT_FALSE(hasTaggedDescendant(at("/windows"), TAG_RED | TAG_BLUE | TAG_GREEN | TAG_YELLOW));

    const TFilterEngine temp("\\temp;|\\progr*");
    EXPECT_TRUE(hasMatchingSubfolder(*drive_, temp));
    EXPECT_TRUE(hasMatchingSubfolder(at("/windows"), temp));
    EXPECT_FALSE(hasMatchingSubfolder(at("/windows/temp"), temp)); // only data below
    EXPECT_FALSE(hasMatchingSubfolder(at("/photos"), temp));
    // Program Files is not excluded as the node asked about, but its own children are
    // looked at: its temp subfolder is no excluded folder itself.
    EXPECT_TRUE(hasMatchingSubfolder(at("/Program Files"), temp));
    const TFilterEngine tempOutsidePrograms("\\temp;|\\app");
    EXPECT_TRUE(hasMatchingSubfolder(at("/Program Files"), tempOutsidePrograms));

    EXPECT_EQ(countMatchingAncestors(at("/windows/temp/data/abc.txt"), temp), 1);
    EXPECT_EQ(countMatchingAncestors(at("/windows/temp"), temp), 0);
    EXPECT_EQ(countMatchingAncestors(at("/root.txt"), temp), 0);
    EXPECT_EQ(countMatchingAncestors(at("/Program Files/temp/p.txt"), temp), -1);
    EXPECT_EQ(countMatchingAncestors(at("/windows/temp/host.bin/:s1:$DATA"), temp), 0); // stops at the file
    const TFilterEngine everyFolder("\\*");
    EXPECT_EQ(countMatchingAncestors(at("/windows/temp/data/abc.txt"), everyFolder), 3); // not the drive
    EXPECT_EQ(countMatchingAncestors(at("@/sub/deep.txt"), everyFolder), 2); // the folder root counts
}

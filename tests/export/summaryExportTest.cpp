// The "Types" and "Largest files" reports on a scanned tree, byte for byte, and their tags
// over a focus below the root.
#include "export/exportConfigs.h"
#include "export/exportRun.h"
#include "export/summaryText.h"
#include "scannedTreeMap.h"
#include "support/tempTree.h"
#include "support/temporarySettings.h"
#include "treemap/treeMapNode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace voluscope;
using voluscope::testing::ScannedTreeMap;
using voluscope::testing::TemporarySettings;

namespace {

// Searches the summary configurations, which are a separate list from the built-in ones. An
// unknown description throws and so fails the calling test.
const TExportConfig& summaryConfig(std::string_view description) {
    for (const TExportConfigPtr& config : summaryExportConfigs()) {
        if (config->description == description) {
            return *config;
        }
    }
    throw std::runtime_error("no summary configuration");
}

// The local time zone is UTC for the scope, so that dates print the same everywhere.
class UtcZone {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv need
    // not stay valid once the variable changes. tzset makes the C library take over the new zone.
    UtcZone() {
        if (const char* zone = std::getenv("TZ")) {
            saved_ = zone;
        }
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Puts back the old value, or removes the variable if it was not set before. The environment
    // belongs to the whole process, so other tests would otherwise go on in UTC.
    ~UtcZone() {
        saved_ ? setenv("TZ", saved_->c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    // Empty means that TZ was not set, which is different from being set to an empty string.
    std::optional<std::string> saved_;
};

// Sets access and modification time alike, and a symbolic link would be changed itself, not its
// target. The assertion can only leave this helper, so after a failure the calling test continues.
void setModified(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string disk(const ScannedTreeMap& fixture, const char* relative) {
    return formatSizeText(voluscope::testing::allocatedBytes(fixture.tree.path(relative)));
}

// One line of the types table, laid out independently of the report's own code.
std::string typeLine(const std::string& name, int files, const std::string& size, const std::string& diskSize,
                     const std::string& share) {
    // The columns are 32 for the name, one blank, then 8, 11, 11 and 8, right-aligned. The widths
    // are written out again here so that a changed column in the report is noticed.
    char line[200];
    std::snprintf(line, sizeof line, "%-32s %8d%11s%11s%8s\r\n", name.c_str(), files, size.c_str(),
                  diskSize.c_str(), share.c_str());
    return line;
}

std::string fileLine(const std::string& size, const std::string& diskSize, const char* modified,
                     const char* path) {
    // The path comes last and is not padded, so its length does not move the other columns. The
    // buffer cuts a line at 299 characters.
    char line[300];
    std::snprintf(line, sizeof line, "%10s%11s  %-16s  %s\r\n", size.c_str(), diskSize.c_str(), modified,
                  path);
    return line;
}

TEST(SummaryExport, TypesAndLargestFilesReportTheFocusByteForByte) {
    // Has to live until the last report is compared, because the dates are formatted while a
    // report is produced.
    const UtcZone utc;
    const TemporarySettings settings([](TConfig& config) {
        config.fileGroups = {
            {"Pictures", "jpg;png", 0x0000FF00}, {"Video", "mp4", 0x000000FF}, {"Audio", "mp3", 0x00C080FF}};
        config.rebuildColorRamps();
    });
    ScannedTreeMap fixture;
    fixture.tree.makeFile("a.jpg", 3000);
    fixture.tree.makeFile("b.JPG", 1000);
    fixture.tree.makeFile("notes.txt", 500);
    fixture.tree.makeFile("README", 100);
    fixture.tree.makeFile("sub/c.mp4", 9000);
    // Modification times are set after the files are written, which would change them, and before
    // the scan, which takes them into the tree.
    setModified(fixture.tree.path("a.jpg"), 1700000000);     // 2023-11-14 22:13
    setModified(fixture.tree.path("b.JPG"), 1600000000);     // 2020-09-13 12:26
    setModified(fixture.tree.path("notes.txt"), 1500000000); // 2017-07-14 02:40
    setModified(fixture.tree.path("README"), 1400000000);    // 2014-05-13 16:53
    setModified(fixture.tree.path("sub/c.mp4"), 1300000000); // 2011-03-13 07:06
    fixture.scan();
    const int64_t total = fixture.root->getDiskSize();
    // Returns the disk size and the share for a set of files. Allocated sizes vary between file
    // systems, so both are computed from the disk and from the root's total, not written as
    // constants.
    const auto share = [&](std::initializer_list<const char*> files) {
        int64_t bytes = 0;
        for (const char* file : files) {
            bytes += voluscope::testing::allocatedBytes(fixture.tree.path(file));
        }
        return std::pair{formatSizeText(bytes), focusShareText(bytes, total)};
    };
    const auto [videoDisk, videoShare] = share({"sub/c.mp4"});
    const auto [picturesDisk, picturesShare] = share({"a.jpg", "b.JPG"});
    const auto [txtDisk, txtShare] = share({"notes.txt"});
    const auto [noneDisk, noneShare] = share({"README"});
    const auto [jpgDisk, jpgShare] = share({"a.jpg", "b.JPG"});
    // The heading borrows the padded name column from typeLine and adds its own titles. Each group
    // is followed by its extensions, indented by two blanks. b.JPG counts under jpg, so case does
    // not matter; png has no file and no line, while the empty group Audio keeps one. Sizes are
    // cut, not rounded: 9,000 / 1,024 is 8.789 and prints "8.7Kb".
    const std::string types =
        typeLine("Type", 0, "", "", "").substr(0, 32) + "    Files       Size  Disk size   Share\r\n" +
        typeLine("Video", 1, "8.7Kb", videoDisk, videoShare) +
        typeLine("  mp4", 1, "8.7Kb", videoDisk, videoShare) +
        typeLine("Pictures", 2, "3.9Kb", picturesDisk, picturesShare) +
        typeLine("  jpg", 2, "3.9Kb", jpgDisk, jpgShare) + typeLine("other", 1, "500b", txtDisk, txtShare) +
        typeLine("  txt", 1, "500b", txtDisk, txtShare) +
        typeLine("no extension", 1, "100b", noneDisk, noneShare) + typeLine("Audio", 0, "0b", "0b", "0.0%") +
        typeLine("Total", 5, "13.2Kb", formatSizeText(total), "100.0%");
    // Ordered by file size, which stays distinct even where small files occupy the same number of
    // blocks. 1,000 bytes are below 1,024 and keep the unit b.
    const std::string largest =
        "      Size  Disk size  Modified          Path\r\n" +
        fileLine("8.7Kb", disk(fixture, "sub/c.mp4"), "2011-03-13 07:06", "sub/c.mp4") +
        fileLine("2.9Kb", disk(fixture, "a.jpg"), "2023-11-14 22:13", "a.jpg") +
        fileLine("1000b", disk(fixture, "b.JPG"), "2020-09-13 12:26", "b.JPG") +
        fileLine("500b", disk(fixture, "notes.txt"), "2017-07-14 02:40", "notes.txt") +
        fileLine("100b", disk(fixture, "README"), "2014-05-13 16:53", "README");
    EXPECT_EQ(previewExport(summaryConfig("Types"), *fixture.root, fixture.proxy), types);
    EXPECT_EQ(previewExport(summaryConfig("Largest files"), *fixture.root, fixture.proxy), largest);
    // Written into the scanned folder, but after the scan, so the second report does not list the
    // output of the first.
    const std::string out = fixture.tree.path("out.txt");
    for (const auto& [description, expected] : {std::pair{"Types", types}, {"Largest files", largest}}) {
        const TExportResult result =
            exportToFile(summaryConfig(description), *fixture.root, fixture.proxy, out);
        EXPECT_EQ(result.outcome, TExportOutcome::completed);
        std::string written;
        if (FILE* file = std::fopen(out.c_str(), "rb")) {
            char buffer[4096];
            // Reads in binary until nothing more comes. If the file cannot be opened, `written`
            // stays empty and the comparison fails.
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                written.append(buffer, got);
            }
            std::fclose(file);
        }
        EXPECT_EQ(written, expected) << description;
    }
    // The newest and oldest, over a focus below the root: paths relative to it.
    TExportConfig config;
    // Only the footer is set, so the text consists of the three tables alone. With a single file
    // below the focus each of them must hold the same line under its own heading, and the path
    // loses the "sub/" that the root's report shows.
    config.footerFormat = "<%newestfiles%><%oldestfiles%><%largestdiskfiles%>";
    const std::string sub = previewExport(config, *fixture.find("sub"), fixture.proxy);
    const std::string line = fileLine("8.7Kb", disk(fixture, "sub/c.mp4"), "2011-03-13 07:06", "c.mp4");
    const std::string header = "      Size  Disk size  Modified          Path\r\n";
    EXPECT_EQ(sub, header + line + header + line + header + line);
}

} // namespace

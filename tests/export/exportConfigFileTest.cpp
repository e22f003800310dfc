// Export configuration files: export and import round trip, a document that holds no
// single configuration, files that cannot be read, and paths that are no regular file or
// too large a one (a FIFO, /dev/zero, a link to it, a folder), which must fail at once.
#include "export/exportConfigFile.h"

#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace voluscope;
using namespace voluscope::testing;

namespace {
void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(ExportConfigFileTest, ExportedConfigurationImportsAsAnOrdinaryVersion2One) {
    TempTree tree;
    TExportConfig config;
    config.builtin = true;
    config.version = 0;
    config.description = "Report";
    config.detailFormat = "<%pathfile%>{&br}";
    config.fineSortingDirection = "asc";
    const std::string path = tree.path("report.xml");
    ASSERT_EQ(exportExportConfigFile(config, path), std::nullopt);

    const TExportConfigImport imported = importExportConfigFile(path);
    ASSERT_EQ(imported.status, TExportConfigImport::TStatus::imported);
    TExportConfig expected = config;
    expected.builtin = false;
    expected.version = 2;
    EXPECT_EQ(imported.config, expected);
}

TEST(ExportConfigFileTest, WrongRootOrUnreadableFile) {
    TempTree tree;
    writeTextFile(tree.path("list.xml"), "<exportConfigs><exportConfig version='2'/></exportConfigs>");
    EXPECT_EQ(importExportConfigFile(tree.path("list.xml")).status, TExportConfigImport::TStatus::notFound);

    writeTextFile(tree.path("broken.xml"), "<exportConfig><description>x</exportConfig>");
    const TExportConfigImport broken = importExportConfigFile(tree.path("broken.xml"));
    EXPECT_EQ(broken.status, TExportConfigImport::TStatus::failed);
    EXPECT_NE(broken.error.find(" at offset "), std::string::npos);

    const TExportConfigImport missing = importExportConfigFile(tree.path("missing.xml"));
    EXPECT_EQ(missing.status, TExportConfigImport::TStatus::failed);
    EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;

    EXPECT_NE(exportExportConfigFile(TExportConfig{}, tree.makeFile("file", 1) + "/x.xml"), std::nullopt);
}

TEST(ExportConfigFileTest, OnlyRegularFilesOfBoundedSizeAreImported) {
    TempTree tree;
    const std::string fifo = tree.path("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = tree.path("zero.xml");
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    // One byte over the bound, sparse: nothing of it is ever written or read.
    const std::string huge = tree.makeSparseFile("huge.xml", int64_t{64} * 1024 * 1024 + 1);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {zeroLink, "not a regular file"},
        {tree.makeFolder("folder.xml"), "not a regular file"},
        {huge, "too large"},
    };
    for (const auto& c : cases) {
        const TExportConfigImport imported = importExportConfigFile(c.path);
        EXPECT_EQ(imported.status, TExportConfigImport::TStatus::failed) << c.path;
        EXPECT_EQ(imported.error, "Cannot read " + c.path + ": " + c.reason +
                                      (c.reason == "too large" ? " (more than 64 MB)" : ""));
    }
    // Exactly at the bound is still read (and then fails only as XML).
    const std::string largest = tree.makeSparseFile("largest.xml", int64_t{64} * 1024 * 1024);
    EXPECT_NE(importExportConfigFile(largest).error.find(" at offset "), std::string::npos);
}

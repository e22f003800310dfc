// Export configuration files: export and import round trip, a document that holds no
// single configuration, and files that cannot be read.
#include "export/exportConfigFile.h"

#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <fstream>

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

// The user manual's examples, run through the built program without a display: the example
// tree it lists is generated, and every filter, template, export configuration and command
// line it shows must give the result it shows, so the manual cannot drift from the program.
#include "config/config.h"
#include "config/configFile.h"
#include "config/exportConfig.h"
#include "export/exportConfigFile.h"
#include "manualDocument.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using voluscope::manual::ConfigExample;
using voluscope::manual::kManualRoot;
using voluscope::manual::ManualDocument;
using voluscope::manual::TableRow;
using voluscope::manual::TreeFile;
using voluscope::testing::TempTree;

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string quoted(const std::string& text) {
    return "'" + replaceAll(text, "'", "'\\''") + "'";
}

// This file lies in tests/manual/ of the source tree, the manual in docs/. The compiler may
// name this file relative to the build folder, which is where the program is built too.
std::string manualPath() {
    const fs::path source = fs::path(VOLUSCOPE_EXECUTABLE).parent_path() / __FILE__;
    return (source.parent_path() / ".." / ".." / "docs" / "manual.md").lexically_normal().string();
}

const ManualDocument& manual() {
    static const ManualDocument document(readFile(manualPath()));
    return document;
}

voluscope::TExportConfig exportConfig(const std::string& description, const std::string& header,
                                      const std::string& detail, const std::string& footer) {
    voluscope::TExportConfig config;
    config.version = 2;
    config.description = description;
    config.preferredFileExtension = "Text file (*.txt)|*.txt";
    config.headerFormat = header;
    config.detailFormat = detail;
    config.footerFormat = footer;
    config.blockSorting = "none";
    config.fineSorting = "none";
    config.fineSortingDirection = "asc";
    return config;
}

// The dialog's field texts turned into the stored values.
voluscope::TExportConfig fromDialogFields(const ConfigExample& example) {
    const auto field = [&](const std::string& name) {
        const auto found = example.fields.find(name);
        return found == example.fields.end() ? std::string() : found->second;
    };
    voluscope::TExportConfig config =
        exportConfig(field("Description"), example.header, example.detail, example.footer);
    config.preferredFileName = field("Preferred file name");
    config.preferredFileExtension = field("Preferred file extension");
    const std::string block = field("Block sorting");
    config.blockSorting = block == "Files first" ? "files" : block == "Folders first" ? "folders" : "none";
    const std::string fine = field("Fine sorting");
    config.fineSorting = fine == "Sort by size" ? "size" : fine == "Sort by name" ? "name" : "none";
    config.fineSortingDirection = field("Descending") == "yes" ? "desc" : "asc";
    return config;
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string context; // the command line, for failure messages
};

// The example tree of the manual, a scratch folder with the settings, and runs of the
// program on them with the C locale and UTC, so that dates read as the manual prints them.
class ManualExamples : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree_ = new TempTree();
        scratch_ = new TempTree();
        scratch_->makeFolder("work");
        // Files the manual shows whole (a saved scan to compare with) lie in the folder the
        // commands run in, under the name their block gives.
        for (const voluscope::manual::FencedBlock& block : manual().blocks()) {
            if (block.hasInfo("voluscope-file") && block.info.size() >= 3) {
                std::ofstream file(scratch_->path("work/" + block.info.back()), std::ios::binary);
                for (const std::string& line : block.lines) {
                    file << line << '\n';
                }
            }
        }
        for (const TreeFile& file : manual().exampleTree()) {
            const std::string path = tree_->path(file.path);
            fs::create_directories(fs::path(path).parent_path());
            if (file.sparse) {
                tree_->makeFile(file.path, 4096);
                fs::resize_file(path, static_cast<uintmax_t>(file.size));
            } else {
                tree_->makeFile(file.path, file.size);
            }
        }
        // Every configuration the manual lists is stored in the settings, so that commands
        // can name it by its description.
        voluscope::TConfig settings;
        for (const ConfigExample& example : manual().configExamples()) {
            settings.exportConfigs.push_back(
                std::make_shared<voluscope::TExportConfig>(fromDialogFields(example)));
        }
        const std::string folder = scratch_->makeFolder("config/voluscope");
        std::ofstream(folder + "/VoluscopeConfig.xml") << voluscope::configFileText(settings);
    }

    static void TearDownTestSuite() {
        delete tree_;
        delete scratch_;
        tree_ = nullptr;
        scratch_ = nullptr;
    }

    // Sets the listed modification times again just before a run, so that ages counted
    // back from now read the same in every run; read-only files are made so afterwards.
    static void setTimes() {
        timeval now{};
        gettimeofday(&now, nullptr);
        for (const TreeFile& file : manual().exampleTree()) {
            const time_t moment = file.modifiedAgo >= 0 ? now.tv_sec - file.modifiedAgo : file.modifiedAt;
            const timeval times[2] = {{moment, 0}, {moment, 0}};
            const std::string path = tree_->path(file.path);
            ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
            if (file.readOnly) {
                ASSERT_EQ(::chmod(path.c_str(), 0444), 0) << path;
            }
        }
    }

    // Runs voluscope with the arguments, the manual's root replaced by the generated tree's,
    // inside the scratch folder "work"; its output names the manual's root again.
    static ProgramRun run(const std::vector<std::string>& arguments) {
        setTimes();
        std::string command = "cd " + quoted(scratch_->path("work")) +
                              " && LC_ALL=C TZ=UTC XDG_CONFIG_HOME=" + quoted(scratch_->path("config")) +
                              " timeout 120 " + quoted(VOLUSCOPE_EXECUTABLE);
        ProgramRun result;
        result.context = "voluscope";
        for (const std::string& argument : arguments) {
            command += " " + quoted(replaceAll(argument, kManualRoot, tree_->root()));
            result.context += " " + quoted(argument);
        }
        command += " > ../out.txt 2> ../err.txt < /dev/null";
        const int status = std::system(command.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = replaceAll(readFile(scratch_->path("out.txt")), tree_->root(), kManualRoot);
        result.err = readFile(scratch_->path("err.txt"));
        return result;
    }

    // Runs an export of the whole example tree through a configuration made of the three
    // templates, with the filter when one is given.
    static ProgramRun runTemplates(const std::string& header, const std::string& detail,
                                   const std::string& footer, const std::string& filter = "") {
        const std::string file = scratch_->path("example.xml");
        EXPECT_FALSE(voluscope::exportExportConfigFile(exportConfig("example", header, detail, footer), file)
                         .has_value());
        std::vector<std::string> arguments = {"scan", kManualRoot};
        if (!filter.empty()) {
            arguments.insert(arguments.end(), {"filter", filter});
        }
        arguments.insert(arguments.end(), {"export", file, "-"});
        return run(arguments);
    }

    static TempTree* tree_;
    static TempTree* scratch_;
};

TempTree* ManualExamples::tree_ = nullptr;
TempTree* ManualExamples::scratch_ = nullptr;

// The file names of a "Keeps" cell: "nothing", "everything", "everything except" names, or
// names separated by commas.
std::set<std::string> keptNames(std::string cell) {
    std::set<std::string> names;
    if (cell == "nothing") {
        return names;
    }
    const std::string everything = "everything";
    const bool allBut = cell.rfind(everything, 0) == 0;
    if (allBut) {
        for (const TreeFile& file : manual().exampleTree()) {
            names.insert(file.path.substr(file.path.rfind('/') + 1));
        }
        cell.erase(0, everything.size());
        const std::string except = " except ";
        if (cell.rfind(except, 0) == 0) {
            cell.erase(0, except.size());
        }
    }
    std::istringstream in(cell);
    for (std::string name; std::getline(in, name, ',');) {
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '`' || c == ' '; }),
                   name.end());
        if (allBut) {
            names.erase(name);
        } else if (!name.empty()) {
            names.insert(name);
        }
    }
    return names;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "nothing" : text;
}

TEST_F(ManualExamples, TheManualListsItsExamples) {
    // A marker or an info string mistyped would silently skip a whole kind of example.
    EXPECT_GE(manual().exampleTree().size(), 10u);
    EXPECT_GE(manual().tableAfter("voluscope-filter-examples").size(), 30u);
    EXPECT_GE(manual().tableAfter("voluscope-template-examples").size(), 30u);
    EXPECT_GE(manual().configExamples().size(), 2u);
    EXPECT_GE(manual().runExamples().size(), 6u);
}

TEST_F(ManualExamples, EveryFilterExampleKeepsWhatTheManualSays) {
    const std::string names = "{if{<%isfile%>}=={true}?{<%file%>{&br}}}";
    for (const TableRow& row : manual().tableAfter("voluscope-filter-examples")) {
        ASSERT_GE(row.cells.size(), 2u) << "line " << row.lineNumber;
        const std::string filter = voluscope::manual::codeSpan(row.cells[0]);
        const std::string keeps = row.cells[1];
        SCOPED_TRACE("manual line " + std::to_string(row.lineNumber) + ", filter " + filter);
        const ProgramRun result = runTemplates("", names, "", filter);
        if (keeps.rfind("error:", 0) == 0) {
            const std::string message = voluscope::manual::codeSpan(keeps.substr(6));
            EXPECT_EQ(result.exitCode, 2) << result.err;
            EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::set<std::string> kept;
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);) {
            kept.insert(replaceAll(line, "\r", ""));
        }
        EXPECT_EQ(listed(kept), listed(keptNames(keeps)));
    }
}

TEST_F(ManualExamples, EveryTemplateExampleGivesWhatTheManualShows) {
    for (const TableRow& row : manual().tableAfter("voluscope-template-examples")) {
        ASSERT_GE(row.cells.size(), 3u) << "line " << row.lineNumber;
        const std::string templateText = voluscope::manual::decodeShownText(row.cells[0]);
        const std::string expected = voluscope::manual::decodeShownText(row.cells[2]);
        SCOPED_TRACE("manual line " + std::to_string(row.lineNumber) + ", template " + templateText);
        ProgramRun result;
        if (row.cells[1].find('`') == std::string::npos) {
            // Any element: the header, evaluated once for the scanned folder.
            result = runTemplates(templateText, "", "");
        } else {
            // A named element: the detail, which evaluates the template for that name only.
            const std::string name = voluscope::manual::codeSpan(row.cells[1]);
            result = runTemplates("", "{if{<%file%>}=={" + name + "}?{" + templateText + "}}", "");
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, expected);
    }
}

TEST_F(ManualExamples, EveryCommandWritesTheOutputTheManualShows) {
    for (const voluscope::manual::RunExample& example : manual().runExamples()) {
        const ProgramRun result = run(example.arguments);
        SCOPED_TRACE("manual line " + std::to_string(example.lineNumber) + ": " + result.context);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The output is standard output, or the file the export word names.
        std::string output = result.out;
        const auto exportWord = std::find(example.arguments.begin(), example.arguments.end(), "export");
        if (exportWord != example.arguments.end() && example.arguments.end() - exportWord >= 3 &&
            exportWord[2] != "-") {
            const std::string file = scratch_->path("work/" + exportWord[2]);
            output = replaceAll(readFile(file), tree_->root(), kManualRoot);
            fs::remove(file);
        }
        // Reports end their lines with CR LF; the manual shows plain lines.
        EXPECT_EQ(output.find("\r\n") == std::string::npos ? output : replaceAll(output, "\r\n", "\n"),
                  example.expectedOutput);
    }
}

} // namespace

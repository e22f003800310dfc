// File classes: extension text splitting and joining, the default classes, the colour ramp
// formula, the ramp lookup for file names and the ramps' numbers.
#include "config/config.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace voluscope;

namespace {
using Items = std::vector<std::string>;
} // namespace

// Checks file classes from their extension text to the colour ramp a file name ends up with.
// Extension text is split into a list, the list decides which class a name falls into, and each
// class carries a ramp computed from its colour. TConfig holds the classes beside its fixed ramps,
// and rebuildColorRamps must run after a colour changes, or the ramps keep the old one. Lookups
// return references into the TConfig, so the tests compare addresses and not contents.
TEST(FileGroupTest, ExtensionTextSplitting) {
    // A ';' closes an item even when it is empty, while blanks only separate and never create one.
    // Quotes protect blanks and ';', a doubled quote stands for one, and an unclosed quote runs to
    // the end. So "" gives no items, but a quoted empty string gives one.
    const std::pair<std::string, Items> cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"a;b", {"a", "b"}},
        {" a ; b ", {"a", "b"}},
        {"a b\tc", {"a", "b", "c"}},
        {"a;;b", {"a", "", "b"}},
        {";a", {"", "a"}},
        {"a;", {"a", ""}},
        {"a; ", {"a"}}, // a blank after the final ';' closes no empty item
        {"a;;", {"a", "", ""}},
        {";", {"", ""}},
        {"\"a b\";c", {"a b", "c"}},
        {"\"x;y\"", {"x;y"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
        {"\"\"", {""}},
    };
    for (const auto& [text, items] : cases) {
        EXPECT_EQ(splitExtensionText(text), items) << "[" << text << "]";
    }
}

TEST(FileGroupTest, TextFormJoinsWithSemicolonsAndSplitsBackToTheSameList) {
    EXPECT_EQ(joinExtensionText({"zip", "7zip", "rar"}), "zip;7zip;rar");
    EXPECT_EQ(joinExtensionText({}), "");
    // The list with one empty item is the delicate case: an empty text splits to no items, so
    // joining must write something else for it. Items with a blank, a quote or a ';' likewise need
    // quoting to come back whole.
    const Items lists[] = {{"a", "", "b"}, {"", "a"},    {"a", ""},      {""},
                           {"", ""},       {"a b", "c"}, {"q\"x", "s;t"}};
    for (const Items& items : lists) {
        EXPECT_EQ(splitExtensionText(joinExtensionText(items)), items) << joinExtensionText(items);
    }
}

TEST(FileGroupTest, DefaultClassesInOrder) {
    const std::vector<TFileGroup> groups = defaultFileGroups();
    ASSERT_EQ(groups.size(), 5u);
    // Colours hold red in the lowest byte, so 0x000000FF is red and 0x00FF0000 is blue.
    const std::pair<const char*, uint32_t> expected[] = {{"Video/Movies", 0x000000FF},
                                                         {"Executables/System files", 0x0000FFFF},
                                                         {"Archives/Disk images", 0x00FF0000},
                                                         {"Pictures/Images", 0x0000FF00},
                                                         {"Audio/Music", 0x00C080FF}};
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].description, expected[i].first);
        EXPECT_EQ(groups[i].color, expected[i].second);
        // The ramps are ready without a call to rebuildColorRamps.
        EXPECT_EQ(groups[i].ramp, buildColorRamp(expected[i].second));
    }
    // The classic lists come first, unchanged, then the Linux names of the same kinds.
    const char* const classic[] = {"qt;mov;mpeg;mpg;mpe;m1s;mp4;avi;mts;vob;wmv;rm;3gp;mkv;",
                                   "exe;dll;sys;ini;msi;log;", "zip;7zip;rar;iso;",
                                   "jpg;jpeg;gif;png;tif;tiff;nef;raw;rw2;cr2;bmp;psd;",
                                   "mp2;mp3;wav;ogg;aif;alp;au;3gp;ac3;amr;aac;m4a;wma;aiff;flac;m4a;voc;"};
    for (size_t i = 0; i < groups.size(); ++i) {
        // A result of 0 means the text starts with the classic list. Each list ends in ';', so a
        // longer extension such as "logx" could not pass for "log".
        EXPECT_EQ(groups[i].extensionText().rfind(classic[i], 0), 0u) << groups[i].extensionText();
    }
}

TEST(FileGroupTest, DefaultClassesColourALinuxTree) {
    TConfig config;
    config.fileGroups = defaultFileGroups();
    config.rebuildColorRamps();
    // Only the part after the last dot counts: "libc.so.6" has the extension "6" and belongs to no
    // class, though "libc.so" does. Case is ignored, as "IMG_0001.HEIC" shows.
    const struct {
        const char* name;
        size_t group; // index of the default class, or 99 for none
    } cases[] = {
        {"libc.so", 1},       {"ext4.ko", 1},        {"Tool-x86_64.AppImage", 1},
        {"tool.appimage", 1}, {"system.journal", 1}, {"linux.deb", 2},
        {"tool.rpm", 2},      {"src.tar", 2},        {"src.tar.gz", 2},
        {"src.tar.xz", 2},    {"src.tar.zst", 2},    {"src.tar.bz2", 2},
        {"core.zst", 2},      {"disk.qcow2", 2},     {"icon.svg", 3},
        {"photo.webp", 3},    {"IMG_0001.HEIC", 3},  {"clip.webm", 0},
        {"song.opus", 4},     {"clip.3gp", 0},       {"libc.so.6", 99},
        {"notes.txt", 99},    {"Makefile", 99},
    };
    for (const auto& c : cases) {
        const TColorRamp& expected = c.group == 99 ? config.fileRamp : config.fileGroups[c.group].ramp;
        EXPECT_EQ(&config.findFileRamp(c.name, true), &expected) << c.name;
    }
}

TEST(FileGroupTest, RampFormulaForTheDriveColour) {
    // Entries 0 to 128 scale the colour up from black, c * i / 128. Above that they blend towards
    // white, (c * (256 - i) + 255 * (i - 128)) / 128. Divisions round down, and the last entry
    // stops just short of white.
    const TColorRamp ramp = buildColorRamp(0x000099FF); // red FF, green 99, blue 00
    EXPECT_EQ(ramp[0], 0xFF000000u);
    EXPECT_EQ(ramp[1], 0xFF010100u);   // 255*1/128 = 1, 153*1/128 = 1
    EXPECT_EQ(ramp[64], 0xFF7F4C00u);  // 255*64/128 = 127, 153*64/128 = 76
    EXPECT_EQ(ramp[128], 0xFFFF9900u); // the colour itself, as 0xAARRGGBB
    EXPECT_EQ(ramp[192], 0xFFFFCC7Fu); // (153*64 + 255*64)/128 = 204, 255*64/128 = 127
    EXPECT_EQ(ramp[255], 0xFFFFFEFDu); // (153 + 255*127)/128 = 254, 255*127/128 = 253
    for (size_t i = 1; i < ramp.size(); ++i) {
        EXPECT_GE(ramp[i] & 0xFF00, ramp[i - 1] & 0xFF00) << i; // green never darkens going up
    }
}

TEST(FileGroupTest, FindFileRamp) {
    TConfig config;
    config.fileGroups = defaultFileGroups();
    // The text ";" splits into two empty extensions, so this class takes names that end in a dot.
    // A name without any dot has no extension at all and gets the general file ramp.
    config.fileGroups.emplace_back("Ends with a dot", ";", 0x00010203);
    config.rebuildColorRamps();
    // These references are taken after emplace_back, which may move the vector's elements and
    // would leave earlier references dangling.
    const TColorRamp& video = config.fileGroups[0].ramp;
    const TColorRamp& archives = config.fileGroups[2].ramp;
    const TColorRamp& dotted = config.fileGroups[5].ramp;
    struct Case {
        const char* name;
        bool fileClasses;
        const TColorRamp* expected;
    };
    const Case cases[] = {
        {"movie.MKV", true, &video},      {"movie.mkv", false, &config.fileRamp},
        {"clip.3gp", true, &video}, // also an audio extension: the first class wins
        {"archive.Zip", true, &archives}, {".zip", true, &archives},
        {"zip", true, &config.fileRamp},  {"archive.tar.zip", true, &archives},
        {"xzip", true, &config.fileRamp}, {"notes.txt", true, &config.fileRamp},
        {"trailing.", true, &dotted},     {"", true, &config.fileRamp},
    };
    // With fileClasses false the extension is not considered, so "movie.mkv" gets the general
    // ramp. A leading dot counts like any other: ".zip" is an archive, while "zip" and "xzip" are
    // not.
    for (const Case& testCase : cases) {
        EXPECT_EQ(&config.findFileRamp(testCase.name, testCase.fileClasses), testCase.expected)
            << testCase.name;
    }
}

TEST(FileGroupTest, RebuildColorRampsFollowsTheColours) {
    TConfig config;
    config.fileGroups = {TFileGroup("x", "a", 0x00000010)};
    config.driveColor = 0x00FFFFFF;
    config.unknownColor = 0;
    // The ramp was made for the colour given to the constructor, so it is out of date until the
    // rebuild below.
    config.fileGroups[0].color = 0x00102030;
    config.rebuildColorRamps();
    EXPECT_EQ(config.driveRamp[128], 0xFFFFFFFFu);
    EXPECT_EQ(config.unknownRamp[128], 0xFF000000u);
    EXPECT_EQ(config.folderRamp, buildColorRamp(0x0099CCFF));
    // Entry 128 is the colour itself with red and blue swapped and full alpha: 0x00102030 has red
    // 30, green 20 and blue 10, giving 0xFF302010.
    EXPECT_EQ(config.fileGroups[0].ramp[128], 0xFF302010u);
}

TEST(FileGroupTest, EveryRampHasANumberThatLeadsBackToIt) {
    TConfig config;
    config.fileGroups = {TFileGroup("a", "a", 1), TFileGroup("b", "b", 2), TFileGroup("c", "c", 3)};
    config.rebuildColorRamps();
    // Five fixed ramps and three classes make eight, so the set below must end up with eight
    // different numbers.
    std::vector<const TColorRamp*> ramps = {&config.driveRamp, &config.folderRamp, &config.fileRamp,
                                            &config.freeRamp, &config.unknownRamp};
    for (const TFileGroup& group : config.fileGroups) {
        ramps.push_back(&group.ramp);
    }
    std::set<uint16_t> numbers;
    for (const TColorRamp* ramp : ramps) {
        const uint16_t number = config.colorRampNumber(*ramp);
        // 0 is kept for "no ramp", so a real ramp may never have it.
        EXPECT_NE(number, 0);
        EXPECT_EQ(config.colorRampByNumber(number), ramp);
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), ramps.size()) << "one number per ramp";

    const TColorRamp foreign = buildColorRamp(0x00123456);
    EXPECT_EQ(config.colorRampNumber(foreign), 0) << "not this object's ramp";
    EXPECT_EQ(config.colorRampByNumber(0), nullptr);
    // With eight ramps this asks for number 9, one past the count, which must give null and not an
    // address outside the list.
    EXPECT_EQ(config.colorRampByNumber(static_cast<uint16_t>(ramps.size() + 1)), nullptr);
}

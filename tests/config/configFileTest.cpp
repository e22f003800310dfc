// The configuration file: exact layout, round trips, the edge cases of reading, load and
// save failures with their messages, backups of unreadable files and atomic replacement.
#include "config/configFile.h"

#include "config/configTestFiles.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

// Compared byte for byte with a saved default configuration, so element order, two-blank
// indentation, number formats and the final line break all count. Settings missing here, such as
// logDebug, exportConfigs and cleanupActions, are left out when the defaults are saved. A changed
// default or a newly written setting needs the same change in this text.
const std::string defaultFileText = R"(<?xml version="1.0" encoding="UTF-8"?>
<VoluscopeConfig>
  <refreshDelayMs>50</refreshDelayMs>
  <zoomTimeMs>5</zoomTimeMs>
  <minElementSizePx>10</minElementSizePx>
  <showFreeSpace>false</showFreeSpace>
  <showUnknownSpace>false</showUnknownSpace>
  <initialStyle>flat</initialStyle>
  <showFileTooltipDateTime>false</showFileTooltipDateTime>
  <showFileTooltipAge>true</showFileTooltipAge>
  <useRealZoom>false</useRealZoom>
  <useDuzoDezavu>true</useDuzoDezavu>
  <useSorting>true</useSorting>
  <scanADS>false</scanADS>
  <logPopup>true</logPopup>
  <logWarning>true</logWarning>
  <flashWindow>true</flashWindow>
  <keepTooltip>true</keepTooltip>
  <proportions>0</proportions>
  <initialDetailLevel>3</initialDetailLevel>
  <fontSize>7</fontSize>
  <colors>
    <driveColor>0x000099FF</driveColor>
    <folderColor>0x0099CCFF</folderColor>
    <fileColor>0x00FFCC99</fileColor>
    <freeColor>0x00008000</freeColor>
    <unknownColor>0x00808080</unknownColor>
    <levelContrast>10</levelContrast>
    <borderContrast>30</borderContrast>
    <mouseHover>true</mouseHover>
    <mouseTrail>true</mouseTrail>
    <hilightShadow>true</hilightShadow>
    <hilightHaloLevels>3</hilightHaloLevels>
  </colors>
  <fileGroups>
    <fileGroup>
      <name>Video/Movies</name>
      <extensions>qt;mov;mpeg;mpg;mpe;m1s;mp4;avi;mts;vob;wmv;rm;3gp;mkv;webm;m4v;ogv;flv;m2ts;asf;3g2</extensions>
      <color>0x000000FF</color>
    </fileGroup>
    <fileGroup>
      <name>Executables/System files</name>
      <extensions>exe;dll;sys;ini;msi;log;so;ko;AppImage;bin;run;o;a;pyc;efi;conf;journal</extensions>
      <color>0x0000FFFF</color>
    </fileGroup>
    <fileGroup>
      <name>Archives/Disk images</name>
      <extensions>zip;7zip;rar;iso;deb;rpm;tar;gz;xz;zst;bz2;tar.gz;tar.xz;tar.zst;tar.bz2;tgz;txz;tzst;tbz2;7z;lz;lz4;lzma;cpio;snap;flatpak;squashfs;img;qcow2;vdi;vmdk</extensions>
      <color>0x00FF0000</color>
    </fileGroup>
    <fileGroup>
      <name>Pictures/Images</name>
      <extensions>jpg;jpeg;gif;png;tif;tiff;nef;raw;rw2;cr2;bmp;psd;svg;webp;heic;heif;avif;jxl;ico;xcf;dng;arw;orf</extensions>
      <color>0x0000FF00</color>
    </fileGroup>
    <fileGroup>
      <name>Audio/Music</name>
      <extensions>mp2;mp3;wav;ogg;aif;alp;au;3gp;ac3;amr;aac;m4a;wma;aiff;flac;m4a;voc;opus;oga;mka;wv;ape;mid;midi;m4b</extensions>
      <color>0x00C080FF</color>
    </fileGroup>
  </fileGroups>
</VoluscopeConfig>
)";

// Every setting away from its default, colours in both notations, odd layout, two file
// classes (one without a name) and three export configurations in unsorted order.
const std::string nonDefaultFile = R"(<?xml version="1.0"?>
<VoluscopeConfig><refreshDelayMs>20</refreshDelayMs><zoomTimeMs>0</zoomTimeMs>
<minElementSizePx>4</minElementSizePx><showFreeSpace>TRUE</showFreeSpace><showUnknownSpace>1</showUnknownSpace>
<initialStyle>fileClasses</initialStyle><showFileTooltipDateTime>true</showFileTooltipDateTime>
<showFileTooltipAge>false</showFileTooltipAge><useRealZoom>true</useRealZoom><useDuzoDezavu>0</useDuzoDezavu>
<useSorting>False</useSorting><scanADS>true</scanADS><logPopup>false</logPopup><logWarning>false</logWarning>
<logDebug>true</logDebug><logDebugFine>true</logDebugFine><flashWindow>false</flashWindow>
<keepTooltip>false</keepTooltip><proportions>-30</proportions><initialDetailLevel>9</initialDetailLevel>
<fontSize>12</fontSize><treeListShown>false</treeListShown><treeListWidth>333</treeListWidth>
<typesShown>true</typesShown><largestFilesShown>true</largestFilesShown><summaryPanelsWidth>444</summaryPanelsWidth>
<webAddress> https://voluscope.example/ </webAddress><donationPage>https://voluscope.example/give</donationPage>
<mainWindowGeometry>AdnQywADAAAAAAAA</mainWindowGeometry>
<colors><driveColor>255</driveColor><folderColor>0x00123456</folderColor><fileColor>0x00abcdef</fileColor>
<freeColor>65280</freeColor><unknownColor>0x00000001</unknownColor><levelContrast>12.5</levelContrast>
<borderContrast>0</borderContrast><mouseHover>false</mouseHover><mouseTrail>false</mouseTrail>
<hilightShadow>false</hilightShadow><hilightHaloLevels>7</hilightHaloLevels></colors>
<exportConfigs>
<exportConfig version="2"><description>Zeta</description><preferredFileName>z</preferredFileName>
<preferredFileExtension>Text file (*.txt)|*.txt</preferredFileExtension>
<headerFormat>SGVhZGVyIDwmPiDDqQ==</headerFormat><detailFormat>PCVmaWxlJT57JmJyfQ==</detailFormat>
<footerFormat>Rm9vdGVyDQo=</footerFormat><blockSorting>folders</blockSorting><fineSorting>name</fineSorting>
<fineSortingDirection>asc</fineSortingDirection></exportConfig>
<exportConfig version="2"><description>Alpha &amp; Omega</description><blockSorting>none</blockSorting></exportConfig>
<exportConfig version="1"><description>Middle</description><detailFormat>PCVmaWxlJT57JmJyfQ==</detailFormat></exportConfig>
</exportConfigs>
<fileGroups><fileGroup><name>Sources</name><extensions>cpp; h ;"a b"</extensions><color>0x00102030</color></fileGroup>
<fileGroup><extensions>o</extensions><color>16</color></fileGroup></fileGroups>
</VoluscopeConfig>
)";

// GoogleTest builds a new fixture object for each test, so files and recorded messages do not
// carry over from one test to the next. Within one test they do: messages add up over all rounds
// of a loop, which is why tests that count messages per case create a local recorder inside the
// loop.
class ConfigFileTest : public ::testing::Test {
protected:
    TempTree tree;
    RecordingMessages messages;

    // Writes the text into the temporary tree and loads it from there. The result of
    // loadConfigFile is dropped, so callers see a failed load only through the recorded messages,
    // which they expect to be empty. A second call with the same name overwrites the earlier file;
    // a different name keeps both.
    TConfig loaded(const std::string& text, const std::string& name = "VoluscopeConfig.xml") {
        const std::string path = tree.path(name);
        writeTextFile(path, text);
        TConfig config;
        loadConfigFile(config, path);
        return config;
    }
};

// Loaded from a missing file: the defaults with the five default file classes.
TConfig defaultsWithClasses() {
    TConfig config;
    config.fileGroups = defaultFileGroups();
    // The ramps are derived from the colours and are part of the configuration, so they are built
    // here too; a comparison with a loaded configuration could otherwise differ in them alone.
    config.rebuildColorRamps();
    return config;
}

// The lists hold pointers, so the elements are dereferenced to compare contents instead of
// addresses. A size mismatch leaves only this helper, before an index can run past the shorter
// list; the caller carries on, but the test still counts as failed.
void expectSameExportConfigs(const TConfig& a, const TConfig& b) {
    ASSERT_EQ(a.exportConfigs.size(), b.exportConfigs.size());
    for (size_t i = 0; i < a.exportConfigs.size(); ++i) {
        EXPECT_EQ(*a.exportConfigs[i], *b.exportConfigs[i]) << i;
    }
}

// Compares every field; export configurations by value.
void expectSameSettings(TConfig a, TConfig b) {
    // The order matters: export configurations are compared by content first and then cleared,
    // because two separate loads create separate objects and comparing the pointers would report a
    // difference. Both parameters are copies, so clearing them leaves the caller's configurations
    // intact.
    expectSameExportConfigs(a, b);
    a.exportConfigs.clear();
    b.exportConfigs.clear();
    EXPECT_TRUE(a == b);
}

} // namespace

TEST_F(ConfigFileTest, MissingFileGivesDefaultsAndWritesTheExactDefaultDocument) {
    TConfig config;
    // Moves one setting off its default of 50, so the comparison below fails if loading merely
    // leaves the passed object as it was instead of resetting it.
    config.refreshDelayMs = 1;
    // A missing file counts as success: the result is true, no message appears, and loading does
    // not create the file.
    EXPECT_TRUE(loadConfigFile(config, tree.path("none.xml")));
    expectSameSettings(config, defaultsWithClasses());
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(fileExists(tree.path("none.xml")));

    // The test makes no "out" folder beforehand, so the save also has to work for a settings
    // folder that is not there yet.
    const std::string path = tree.path("out/VoluscopeConfig.xml");
    ASSERT_TRUE(saveConfigFile(config, path));
    EXPECT_EQ(readTextFile(path), defaultFileText);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.path("out")), {}), 1);
}

TEST_F(ConfigFileTest, LoadSaveLoadKeepsEveryNonDefaultSettingAndTheSecondFileIsByteIdentical) {
    const TConfig first = loaded(nonDefaultFile, "first.xml");
    // The helper drops the load result, so the absence of messages is what shows that the whole
    // document was read.
    EXPECT_TRUE(messages.messages().empty());

    EXPECT_EQ(first.refreshDelayMs, 20);
    EXPECT_EQ(first.zoomTimeMs, 0);
    EXPECT_EQ(first.minElementSizePx, 4);
    EXPECT_TRUE(first.showFreeSpace);
    EXPECT_TRUE(first.showUnknownSpace);
    EXPECT_EQ(first.initialStyle, fileClassesStyle);
    EXPECT_TRUE(first.showFileTooltipDateTime);
    EXPECT_FALSE(first.showFileTooltipAge);
    EXPECT_TRUE(first.useRealZoom);
    EXPECT_FALSE(first.useDuzoDezavu);
    EXPECT_FALSE(first.useSorting);
    EXPECT_TRUE(first.scanADS);
    EXPECT_FALSE(first.logPopup);
    EXPECT_FALSE(first.logWarning);
    EXPECT_TRUE(first.logDebug);
    EXPECT_TRUE(first.logDebugFine);
    EXPECT_FALSE(first.flashWindow);
    EXPECT_FALSE(first.keepTooltip);
    EXPECT_EQ(first.proportions, -30);
    // The factor is derived from proportions while loading. Here -30 gives 0.7, which fits 1 +
    // p/100, but the edge case further down expects 7.0 for 100, so positive values follow a
    // steeper scale.
    EXPECT_DOUBLE_EQ(first.proportionsFactor, 0.7);
    EXPECT_EQ(first.initialDetailLevel, 9);
    EXPECT_EQ(first.fontSize, 12);
    EXPECT_FALSE(first.treeListShown);
    EXPECT_EQ(first.treeListWidth, 333);
    EXPECT_TRUE(first.typesShown);
    EXPECT_TRUE(first.largestFilesShown);
    EXPECT_EQ(first.summaryPanelsWidth, 444);
    // The file has a blank on each side of the address; both are trimmed.
    EXPECT_EQ(first.webAddress, "https://voluscope.example/");
    EXPECT_EQ(first.donationPage, "https://voluscope.example/give");
    EXPECT_EQ(first.downloadPage, "");
    EXPECT_EQ(first.mainWindowGeometry, "AdnQywADAAAAAAAA");
    EXPECT_EQ(first.logConsoleGeometry, "");
    // Colours may be written in decimal or in hexadecimal: 255 in the file is 0xFF here, and 65280
    // for freeColor is 255 * 256, thus 0xFF00.
    EXPECT_EQ(first.driveColor, 0x000000FFu);
    EXPECT_EQ(first.folderColor, 0x00123456u);
    EXPECT_EQ(first.fileColor, 0x00ABCDEFu);
    EXPECT_EQ(first.freeColor, 0x0000FF00u);
    EXPECT_EQ(first.unknownColor, 0x00000001u);
    EXPECT_EQ(first.levelContrast, 12.5);
    EXPECT_EQ(first.borderContrast, 0.0);
    EXPECT_FALSE(first.mouseHover);
    EXPECT_FALSE(first.mouseTrail);
    EXPECT_FALSE(first.hilightShadow);
    EXPECT_EQ(first.hilightHaloLevels, 7);
    // Checks that the ramp was rebuilt from the colour in the file and does not still belong to
    // the default colour.
    EXPECT_EQ(first.driveRamp, buildColorRamp(0x000000FF));
    ASSERT_EQ(first.fileGroups.size(), 2u);
    EXPECT_EQ(first.fileGroups[0].description, "Sources");
    // The file has cpp; h ;"a b" here. The text is split at the semicolons, blanks around an entry
    // are dropped, and the quotes are removed while the blank between them stays.
    EXPECT_EQ(first.fileGroups[0].extensions, (std::vector<std::string>{"cpp", "h", "a b"}));
    EXPECT_EQ(first.fileGroups[0].ramp, buildColorRamp(0x00102030));
    // The second class has no name element and gets this placeholder as its description.
    EXPECT_EQ(first.fileGroups[1].description, "???");
    EXPECT_EQ(first.fileGroups[1].color, 16u);
    ASSERT_EQ(first.exportConfigs.size(), 3u);
    // The file lists Zeta, Alpha & Omega, Middle; loading sorts them by description, so Zeta moves
    // from first place to index 2. The checks below use the sorted positions.
    EXPECT_EQ(first.exportConfigs[0]->description, "Alpha & Omega");
    EXPECT_EQ(first.exportConfigs[1]->description, "Middle");
    // The old version number is kept in memory; only saving turns it into 2, which the expected
    // value further down allows for.
    EXPECT_EQ(first.exportConfigs[1]->version, 1);
    const TExportConfig& zeta = *first.exportConfigs[2];
    // The format texts are stored encoded in the file. Markup characters, a two-byte UTF-8 letter
    // and the CR LF in the footer must come back unchanged, since plain XML text could alter some
    // of them.
    EXPECT_EQ(zeta.headerFormat, "Header <&> \xC3\xA9");
    EXPECT_EQ(zeta.detailFormat, "<%file%>{&br}");
    EXPECT_EQ(zeta.footerFormat, "Footer\r\n");
    EXPECT_EQ(zeta.blockSorting, "folders");

    // The first configuration is const and serves as the reference for the comparison below, so a
    // copy is handed to the save.
    TConfig toSave = first;
    const std::string secondPath = tree.path("second.xml");
    ASSERT_TRUE(saveConfigFile(toSave, secondPath));
    TConfig second;
    ASSERT_TRUE(loadConfigFile(second, secondPath));
    // Version 1 is written as 2; otherwise nothing changes.
    TConfig expected = first;
    // Copying a configuration copies only the pointers to its export configurations. A new object
    // is made for the changed version, because writing through the shared pointer would change the
    // first configuration as well.
    auto middle = std::make_shared<TExportConfig>(*expected.exportConfigs[1]);
    middle->version = 2;
    expected.exportConfigs[1] = middle;
    expectSameSettings(second, expected);

    const std::string thirdPath = tree.path("third.xml");
    // Saves what was read from the second file. Identical bytes show that writing has settled: the
    // first save may normalise layout, colour notation, order and version, but a further load and
    // save changes nothing more.
    ASSERT_TRUE(saveConfigFile(second, thirdPath));
    EXPECT_EQ(readTextFile(thirdPath), readTextFile(secondPath));
    // Both debug flags are true in this file and are therefore written, next to each other and in
    // this order, although the default document has neither.
    EXPECT_NE(readTextFile(secondPath).find("<logDebug>true</logDebug>\n  <logDebugFine>true</logDebugFine>"),
              std::string::npos);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConfigFileTest, ReadingEdgeCases) {
    struct Case {
        // Inserted into the document that configDocument builds, so each case shows only the
        // elements it is about; settings it does not mention must keep their defaults.
        const char* name;
        std::string children;
        std::function<void(const TConfig&)> check;
    };
    // The "flat" case sets fileClasses first because flat is the default: alone it would pass even
    // if the element were ignored. Only the exact lower-case word gives flat colours in these
    // cases, since "Flat" ends up as file classes.
    const Case cases[] = {
        {"only the root element", "", [](const TConfig& c) { expectSameSettings(c, defaultsWithClasses()); }},
        {"empty fileGroups", "<fileGroups/>", [](const TConfig& c) { EXPECT_TRUE(c.fileGroups.empty()); }},
        {"Flat with a capital loads as File Classes", "<initialStyle>Flat</initialStyle>",
         [](const TConfig& c) { EXPECT_EQ(c.initialStyle, fileClassesStyle); }},
        {"flat", "<initialStyle>fileClasses</initialStyle><initialStyle>flat</initialStyle>",
         [](const TConfig& c) { EXPECT_EQ(c.initialStyle, flatColorsStyle); }},
        {"a colour in decimal", "<colors><driveColor>255</driveColor></colors>",
         [](const TConfig& c) {
             EXPECT_EQ(c.driveColor, 0x000000FFu);
             EXPECT_EQ(c.driveRamp, buildColorRamp(0x000000FF));
         }},
        {"out-of-range values stay until the dialog stores its controls",
         "<refreshDelayMs>500</refreshDelayMs><proportions>100</proportions>",
         [](const TConfig& c) {
             // Loading does not clamp: 500 and 100 arrive as written, and the factor is computed
             // from the unclamped proportions.
             EXPECT_EQ(c.refreshDelayMs, 500);
             EXPECT_EQ(c.proportions, 100);
             EXPECT_DOUBLE_EQ(c.proportionsFactor, 7.0);
         }},
        {"boolean forms",
         "<scanADS> TRUE </scanADS><logPopup>0</logPopup><useSorting>-2</useSorting>"
         "<showFreeSpace>0.5</showFreeSpace>",
         [](const TConfig& c) {
             // Words are accepted in any of the cases tried here and with blanks around them. A
             // number counts as true when it is not zero: -2 and 0.5 give true, 0 gives false, and
             // 0.5 is not cut down to 0 first.
             EXPECT_TRUE(c.scanADS);
             EXPECT_FALSE(c.logPopup);
             EXPECT_TRUE(c.useSorting);
             EXPECT_TRUE(c.showFreeSpace);
         }},
        {"unknown and wrongly cased names are skipped, the last repeat wins",
         "<FontSize>99</FontSize><whatever>x</whatever><fontSize>8</fontSize><fontSize>9</fontSize>"
         "<mouseHover>false</mouseHover>",
         [](const TConfig& c) {
             // Names are case sensitive, so the 99 under FontSize is skipped; of the two fontSize
             // elements 8 is read first and then replaced by 9.
             EXPECT_EQ(c.fontSize, 9);
             EXPECT_TRUE(c.mouseHover); // only read under colors
         }},
        {"a second fileGroups appends, missing parts take their defaults",
         "<fileGroups><fileGroup><name>A</name><color>1</color></fileGroup><other/></fileGroups>"
         "<fileGroups><fileGroup><unknown/></fileGroup></fileGroups>",
         [](const TConfig& c) {
             // One class comes from each fileGroups element and the stray element counts for
             // nothing, so 1 + 1 = 2. The five default classes are not added, because the file has
             // a fileGroups element.
             ASSERT_EQ(c.fileGroups.size(), 2u);
             EXPECT_EQ(c.fileGroups[0].description, "A");
             EXPECT_TRUE(c.fileGroups[0].extensions.empty());
             EXPECT_EQ(c.fileGroups[1].description, "???");
             EXPECT_EQ(c.fileGroups[1].color, 0u);
             // A class without a colour gets 0 and still has its ramp built; entry 255 is a very
             // light grey with 0xFD in each colour channel.
             EXPECT_EQ(c.fileGroups[1].ramp[255], 0xFFFDFDFDu);
         }},
        {"exportConfigs: other children skipped, sorted by description",
         "<exportConfigs><exportConfig><description>b</description></exportConfig><x/>"
         "<exportConfig><description>a</description></exportConfig></exportConfigs>",
         [](const TConfig& c) {
             ASSERT_EQ(c.exportConfigs.size(), 2u);
             EXPECT_EQ(c.exportConfigs[0]->description, "a");
             // The written order is b, a and the sorted order a, b. Entries read from a file are
             // not marked as built in.
             EXPECT_FALSE(c.exportConfigs[0]->builtin);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.check(loaded(configDocument(testCase.children)));
    }
    // Checked once after the loop, so a message from one of the cases fails the test here without
    // the name of that case.
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConfigFileTest, WhatIsWrittenBackAfterTheEdgeCases) {
    struct Case {
        const char* name;
        std::string children;
        std::string expectedPart;  // must stand in the written file
        std::string forbiddenPart; // must not
    };
    // The forbidden text "logDebug" is also the start of "logDebugFine", so one search covers both
    // flags. For empty fileGroups the expected part shows the root closing directly after the
    // colours. The last case forbids "<name", since an empty name is read as no name and must not
    // be written as an empty element.
    const Case cases[] = {
        {"decimal colour comes back in hexadecimal", "<colors><driveColor>255</driveColor></colors>",
         "<driveColor>0x000000FF</driveColor>", "<driveColor>255<"},
        {"empty fileGroups is not written", "<fileGroups/>", "</colors>\n</VoluscopeConfig>", "fileGroups"},
        {"logDebug false is not written", "<logDebug>false</logDebug><logDebugFine>false</logDebugFine>",
         "<logWarning>true</logWarning>\n  <flashWindow>", "logDebug"},
        {"out-of-range proportions kept", "<proportions>100</proportions>", "<proportions>100</proportions>",
         ""},
        {"a fractional contrast keeps its fraction", "<colors><levelContrast>12.25</levelContrast></colors>",
         "<levelContrast>12.25</levelContrast>", ""},
        {"a class without name or extensions writes only its colour",
         "<fileGroups><fileGroup><name></name></fileGroup></fileGroups>",
         "<fileGroup>\n      <color>0x00000000</color>\n    </fileGroup>", "<name"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TConfig config = loaded(configDocument(testCase.children));
        // The document is built in memory; nothing is saved in this test, so each case depends
        // only on what was loaded.
        const std::string text = configFileText(config);
        EXPECT_NE(text.find(testCase.expectedPart), std::string::npos) << text;
        // An empty string is found at position 0 of every text, so without this condition the
        // cases that forbid nothing would fail.
        if (!testCase.forbiddenPart.empty()) {
            EXPECT_EQ(text.find(testCase.forbiddenPart), std::string::npos) << text;
        }
    }
}

// An empty class list is not written at all, and a file without fileGroups loads the five
// defaults. Clearing the list therefore lasts only until the next save and load, unlike the
// cleanup actions, which write an empty element to remember the removal.
TEST_F(ConfigFileTest, EmptyFileGroupsGiveTheDefaultsAgainAfterTheNextSave) {
    const std::string path = tree.path("VoluscopeConfig.xml");
    writeTextFile(path, configDocument("<fileGroups/>"));
    TConfig config;
    ASSERT_TRUE(loadConfigFile(config, path));
    ASSERT_TRUE(config.fileGroups.empty());
    ASSERT_TRUE(saveConfigFile(config, path));
    ASSERT_TRUE(loadConfigFile(config, path));
    EXPECT_EQ(config.fileGroups, defaultFileGroups());
}

TEST_F(ConfigFileTest, ValueThatDoesNotConvertStopsReadingThere) {
    struct Case {
        std::string children;
        std::string message;
    };
    // Each message quotes the rejected text and names the element. A decimal comma is refused, an
    // empty number is an error and not 0, and 99999999999, which does not fit a 32-bit integer, is
    // reported instead of being wrapped or cut.
    const Case cases[] = {
        {"<zoomTimeMs>abc</zoomTimeMs>", "'abc' is not a valid integer value (zoomTimeMs)"},
        {"<fontSize/>", "'' is not a valid integer value (fontSize)"},
        {"<scanADS>yes</scanADS>", "'yes' is not a valid boolean value (scanADS)"},
        {"<colors><levelContrast>1,5</levelContrast></colors>",
         "'1,5' is not a valid floating point value (levelContrast)"},
        {"<colors><driveColor>0xZZ</driveColor></colors>",
         "'0xZZ' is not a valid integer value (driveColor)"},
        {"<refreshDelayMs>99999999999</refreshDelayMs>",
         "'99999999999' is not a valid integer value (refreshDelayMs)"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.children);
        RecordingMessages local;
        const std::string path = tree.path("bad.xml");
        // The bad value stands between good ones to show where reading stops. The empty fileGroups
        // at the end is part of the proof: had it been reached, the class list would be empty
        // instead of holding the five defaults.
        writeTextFile(path, configDocument("<refreshDelayMs>20</refreshDelayMs>" + testCase.children +
                                           "<minElementSizePx>5</minElementSizePx><fileGroups/>"));
        TConfig config;
        EXPECT_FALSE(loadConfigFile(config, path));
        // In the last case refreshDelayMs occurs twice, and the value that fails to convert must
        // not disturb the 20 read before it.
        EXPECT_EQ(config.refreshDelayMs, 20);    // read before the fault
        EXPECT_EQ(config.minElementSizePx, 10);  // after it: default
        EXPECT_EQ(config.fileGroups.size(), 5u); // fileGroups not reached: defaults added
        // The path is remembered in the configuration so that the next save knows it must keep a
        // copy of this file before replacing it.
        EXPECT_EQ(config.unreadFilePath, path);
        // The local recorder sees only this round's message, so a count of one holds for every
        // case.
        ASSERT_EQ(local.messages().size(), 1u);
        EXPECT_EQ(local.messages()[0].caption, "Error");
        EXPECT_EQ(local.messages()[0].text, "Error loading configuration:\n\n" + testCase.message);
        EXPECT_EQ(local.messages()[0].buttons, TMessageButtons::ok);
    }
}

TEST_F(ConfigFileTest, FileThatDoesNotParseKeepsDefaultsAndIsKeptAsBackupBeforeTheNextSave) {
    const std::string path = tree.path("VoluscopeConfig.xml");
    // The two export elements are left open, so the document is not well formed. The fontSize of 9
    // before them must not take effect either: unlike a value that does not convert, a parse error
    // leaves all settings at their defaults.
    const std::string broken = configDocument("<fontSize>9</fontSize><exportConfigs><exportConfig>");
    writeTextFile(path, broken);

    TConfig config;
    EXPECT_FALSE(loadConfigFile(config, path));
    // The marker is cleared on a copy because the expected defaults have none. The original must
    // keep it, since the save below relies on it to make the backup.
    expectSameSettings(
        [&] {
            TConfig withoutMarker = config;
            withoutMarker.unreadFilePath.clear();
            return withoutMarker;
        }(),
        defaultsWithClasses());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Error");
    const std::string text = messages.messages()[0].text;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the heading.
    EXPECT_EQ(text.rfind("Error loading configuration:\n\n", 0), 0u) << text;
    EXPECT_NE(text.find(" at offset "), std::string::npos) << text;
    EXPECT_FALSE(fileExists(path + ".bak")); // loading alone leaves the folder as it was

    // The unreadable file has to be copied before it is replaced, otherwise the user's text would
    // be lost; the backup must hold the broken bytes and the path the new document.
    ASSERT_TRUE(saveConfigFile(config, path));
    EXPECT_EQ(readTextFile(path + ".bak"), broken);
    EXPECT_EQ(readTextFile(path), configFileText(config));
    // Once kept, later saves of the same object make no further copies.
    ASSERT_TRUE(saveConfigFile(config, path));
    EXPECT_FALSE(fileExists(path + ".bak.1"));

    // Broken again: the next backup gets the next free number.
    writeTextFile(path, "<VoluscopeConfig><fontSize>x</fontSize></VoluscopeConfig>");
    // The failed load marks the same object again, so the next save makes another backup. Since
    // .bak is taken, the copy goes to .bak.1 and the older backup keeps its content.
    EXPECT_FALSE(loadConfigFile(config, path));
    ASSERT_TRUE(saveConfigFile(config, path));
    EXPECT_EQ(readTextFile(path + ".bak"), broken);
    EXPECT_EQ(readTextFile(path + ".bak.1"), "<VoluscopeConfig><fontSize>x</fontSize></VoluscopeConfig>");
}

// A settings path that is no regular file must neither block the start (a FIFO waits for
// a writer) nor read without end (/dev/zero): it fails like any unreadable file, and the
// path itself stays as it was.
TEST_F(ConfigFileTest, SettingsThatAreNoRegularFileLoadTheDefaultsAtOnce) {
    const std::string fifo = tree.path("fifo/VoluscopeConfig.xml");
    tree.makeFolder("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = tree.path("zero/VoluscopeConfig.xml");
    tree.makeFolder("zero");
    // The settings path here is a link to a device, so a check that looked only at the link itself
    // would not notice what reading would run into.
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    for (const std::string& path : {fifo, zeroLink}) {
        SCOPED_TRACE(path);
        RecordingMessages local;
        TConfig config;
        EXPECT_FALSE(loadConfigFile(config, path));
        // Only the remembered path differs from the defaults after such a failure, so it is
        // cleared on a copy before the comparison.
        TConfig withoutMarker = config;
        withoutMarker.unreadFilePath.clear();
        expectSameSettings(withoutMarker, defaultsWithClasses());
        ASSERT_EQ(local.messages().size(), 1u);
        EXPECT_EQ(local.messages()[0].text,
                  "Error loading configuration:\n\nCannot read " + path + ": not a regular file");
    }
    struct stat info {};
    // lstat does not follow links, so it shows whether the path itself is still the FIFO or the
    // link; stat would report on the device behind the second one.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::lstat(zeroLink.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ConfigFileTest, FailedSaveReportsTheReasonAndLeavesTheOldFile) {
    // The target is a folder: the temporary file is written but cannot replace it.
    const std::string folderTarget = tree.makeFolder("target/VoluscopeConfig.xml");
    // Puts something into the folder that stands in the way, so the last check can show that the
    // failed save did not clear it out.
    tree.makeFile("target/VoluscopeConfig.xml/inside", 3);
    // A parent "folder" that is a file: nothing can be created.
    const std::string blockedTarget = tree.makeFile("blocked", 1) + "/VoluscopeConfig.xml";

    for (const std::string& path : {folderTarget, blockedTarget}) {
        SCOPED_TRACE(path);
        RecordingMessages local;
        TConfig config;
        config.fontSize = 11;
        // A failed save must leave the object as it was, so that the same settings are still there
        // for another attempt.
        const TConfig before = config;
        EXPECT_FALSE(saveConfigFile(config, path));
        EXPECT_TRUE(config == before);
        ASSERT_EQ(local.messages().size(), 1u);
        EXPECT_EQ(local.messages()[0].caption, "Error");
        EXPECT_EQ(local.messages()[0].text.rfind("Error saving configuration:\n\n", 0), 0u);
        // The text must be longer than the heading, which means a reason follows. Its wording is
        // not fixed, because the two targets fail for different causes.
        EXPECT_GT(local.messages()[0].text.size(), std::string("Error saving configuration:\n\n").size());
    }
    // No temporary file is left behind beside the folder target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.path("target")), {}), 1);
    EXPECT_TRUE(fileExists(tree.path("target/VoluscopeConfig.xml/inside")));
}

TEST_F(ConfigFileTest, SaveReplacesTheFileAndKeepsItsPermissions) {
    const std::string path = tree.makeFile("VoluscopeConfig.xml", 10);
    // Sets the mode explicitly so the result does not depend on the umask. Replacing a file brings
    // in a new one with its own mode, so the save has to carry 0640 over.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    TConfig config;
    ASSERT_TRUE(saveConfigFile(config, path));
    EXPECT_EQ(readTextFile(path), configFileText(config));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    // One entry means that neither a temporary file nor a backup is left. The configuration was
    // never loaded from this file, so it carries no marker and the old content is replaced without
    // a copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 1);
}

TEST_F(ConfigFileTest, LocationIsBesideTheProgramWhenTheFileIsThereElseInTheUserConfigFolder) {
    const std::string exeFolder = tree.makeFolder("bin");
    const std::string emptyExeFolder = tree.makeFolder("bin2");
    // An empty file is enough, because the choice depends on the file being there and not on what
    // it contains.
    writeTextFile(exeFolder + "/VoluscopeConfig.xml", "");
    struct Case {
        std::string exeFolder, xdg, home, expected;
    };
    // The file beside the program wins even when both other folders are given. A trailing slash on
    // the xdg folder must not be doubled, and an empty or relative xdg value is passed over in
    // favour of .config in the home folder. An empty program folder is skipped as well.
    const Case cases[] = {
        {exeFolder, "/xdg", "/home/u", exeFolder + "/VoluscopeConfig.xml"},
        {emptyExeFolder, "/xdg", "/home/u", "/xdg/voluscope/VoluscopeConfig.xml"},
        {emptyExeFolder, "/xdg/", "/home/u", "/xdg/voluscope/VoluscopeConfig.xml"},
        {emptyExeFolder, "", "/home/u", "/home/u/.config/voluscope/VoluscopeConfig.xml"},
        {emptyExeFolder, "relative", "/home/u", "/home/u/.config/voluscope/VoluscopeConfig.xml"},
        {"", "", "/home/u", "/home/u/.config/voluscope/VoluscopeConfig.xml"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(chooseConfigFilePath(testCase.exeFolder, testCase.xdg, testCase.home), testCase.expected);
    }
    // The real location depends on the machine and user running the tests, so only the file name
    // can be checked.
    EXPECT_NE(defaultConfigFilePath().find("VoluscopeConfig.xml"), std::string::npos);
}

// The export configuration record in XML: template coding in 72-character lines, reading
// with version 1 migration and broken templates, the written layout, and the ordering.
#include "config/exportConfig.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace voluscope;

namespace {

// Checks how an export configuration record travels to XML and back, and how a list of records is
// sorted. Templates pass through encodeTemplate and decodeTemplate, a Base64 form broken into
// lines, while the other fields are stored as plain text. The helpers turn a document into text
// and parse text into a record, so most tests compare whole strings or a full round trip. Reading
// also depends on the version attribute, because version 1 templates have their size tags
// replaced.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
        lines.push_back(text.substr(begin, end - begin));
    }
    // What follows the last CR LF is kept even when empty, so "a\r\n" gives "a" and "".
    lines.push_back(text.substr(begin));
    return lines;
}

std::string documentText(const pugi::xml_document& document) {
    std::ostringstream text;
    // pugixml puts the XML declaration first unless told not to, which is why the expected text
    // further down starts with it.
    document.save(text, "  ", pugi::format_indent);
    return text.str();
}

TExportConfig readFrom(const std::string& xml) {
    pugi::xml_document document;
    // A parse failure is only recorded, not fatal, so the read below still runs on whatever the
    // document holds.
    EXPECT_TRUE(document.load_string(xml.c_str()));
    return readExportConfig(document.document_element());
}

TExportConfigPtr described(const std::string& description) {
    auto config = std::make_shared<TExportConfig>();
    config->description = description;
    return config;
}

} // namespace

TEST(ExportConfigTest, TemplateOf200BytesIsWrittenInLinesOf72AndReadBackWithCrLfOrLf) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
        // 37 is odd, so the 200 values are all different. They include bytes that plain text could
        // not carry: i = 145 gives 5376, which is 0 modulo 256.
        bytes += static_cast<char>((i * 37 + 11) % 256);
    }
    const std::string stored = encodeTemplate(bytes);
    const std::vector<std::string> lines = splitLines(stored);
    ASSERT_EQ(lines.size(), 5u); // four lines, then the extra CR LF leaves an empty remainder
    EXPECT_EQ(lines[0].size(), 72u);
    EXPECT_EQ(lines[1].size(), 72u);
    EXPECT_EQ(lines[2].size(), 72u);
    EXPECT_EQ(lines[3].size(), 52u);
    EXPECT_EQ(lines[4], "");
    // 200 bytes make 67 groups of four, 268 characters: three lines of 72 and one of 52. Three CR
    // LF pairs bring that to 274, which is not a multiple of four, so one more pair makes 276.
    EXPECT_EQ(stored.size(), 276u);

    std::string lineFeedsOnly;
    for (const std::string& line : lines) {
        // The empty last line gets its LF too, so the text ends in two line feeds and the decoder
        // has to skip both.
        lineFeedsOnly += line + "\n";
    }
    EXPECT_EQ(decodeTemplate(stored), bytes);
    EXPECT_EQ(decodeTemplate(lineFeedsOnly), bytes);

    // Through a real document: the XML parser turns the CR LF pairs into LF.
    TExportConfig config;
    config.detailFormat = bytes;
    pugi::xml_document document;
    writeExportConfig(config, document.append_child("exportConfig"));
    const std::string xml = documentText(document);
    EXPECT_NE(xml.find(lines[0] + "\r\n" + lines[1]), std::string::npos);
    EXPECT_EQ(readFrom(xml).detailFormat, bytes);
}

TEST(ExportConfigTest, ExtraLineBreakOnlyWhenTheLengthIsNotAMultipleOfFour) {
    EXPECT_EQ(encodeTemplate(""), "");
    EXPECT_EQ(encodeTemplate("foo"), "Zm9v");
    // 54 bytes give 18 groups of four. A break goes between lines and not after a full one, so
    // none is added here.
    EXPECT_EQ(encodeTemplate(std::string(54, 'a')).size(), 72u); // exactly one full line
    EXPECT_EQ(encodeTemplate(std::string(57, 'a')).size(), 80u); // 72, CR LF, 4: 78, plus one more CR LF
}

TEST(ExportConfigTest, WritesTheElementInTheStoredLayout) {
    TExportConfig config;
    // builtin and version are set to values that must not reach the file: the writer leaves
    // builtin out and always stamps version 2.
    config.builtin = true;
    config.version = 1;
    config.description = "Mine <&>";
    config.preferredFileName = "report";
    config.preferredFileExtension = "Text file (*.txt)|*.txt";
    config.headerFormat = "foo";
    config.footerFormat = "foobar";
    config.blockSorting = "files";
    config.fineSorting = "size";
    config.fineSortingDirection = "desc";
    pugi::xml_document document;
    writeExportConfig(config, document.append_child("exportConfig"));
    EXPECT_EQ(documentText(document),
              "<?xml version=\"1.0\"?>\n"
              "<exportConfig version=\"2\">\n"
              "  <description>Mine &lt;&amp;&gt;</description>\n"
              "  <preferredFileName>report</preferredFileName>\n"
              "  <preferredFileExtension>Text file (*.txt)|*.txt</preferredFileExtension>\n"
              "  <headerFormat>Zm9v</headerFormat>\n"
              "  <detailFormat />\n"
              "  <footerFormat>Zm9vYmFy</footerFormat>\n"
              "  <blockSorting>files</blockSorting>\n"
              "  <fineSorting>size</fineSorting>\n"
              "  <fineSortingDirection>desc</fineSortingDirection>\n"
              "</exportConfig>\n");
    TExportConfig back = readFrom(documentText(document));
    EXPECT_FALSE(back.builtin);
    EXPECT_EQ(back.version, 2);
    // Puts back the two fields that are not stored as set, so the comparison proves that the rest
    // survived the round trip.
    back.builtin = true;
    back.version = 1;
    EXPECT_EQ(back, config);
}

TEST(ExportConfigTest, ReadingVersionsBrokenTemplatesAndUnknownChildren) {
    // Leading blanks and a sign are accepted, and digits count up to the first other character. No
    // digits, or no attribute, gives 0, and a number too large for 32 bits stops at the maximum.
    const std::pair<const char*, int32_t> versions[] = {
        {"", 0},
        {" version=\"2\"", 2},
        {" version=\" 3abc\"", 3},
        {" version=\"-1\"", -1},
        {" version=\"+7\"", 7},
        {" version=\"x1\"", 0},
        {" version=\"99999999999\"", 2147483647},
    };
    for (const auto& [attribute, version] : versions) {
        EXPECT_EQ(readFrom(std::string("<exportConfig") + attribute + "/>").version, version) << attribute;
    }

    // "Zm9v!" has a character outside Base64 and "Zm9" is not a whole group of four. Each becomes
    // an empty template without spoiling the valid footer, and the last description wins over the
    // first.
    const TExportConfig config = readFrom("<exportConfig version='2'><description>first</description>"
                                          "<headerFormat>Zm9v!</headerFormat><detailFormat>Zm9</detailFormat>"
                                          "<footerFormat>Zm9v</footerFormat><extra>x</extra>"
                                          "<Description>other</Description><description>second</description>"
                                          "</exportConfig>");
    EXPECT_EQ(config.description, "second");
    EXPECT_EQ(config.headerFormat, "");
    EXPECT_EQ(config.detailFormat, "");
    EXPECT_EQ(config.footerFormat, "foo");
    EXPECT_FALSE(config.builtin);
}

TEST(ExportConfigTest, Version1TemplatesGetTheDiskSizeTags) {
    // The final tag is already in the new form and must not change again. At 57 bytes the text
    // encodes to more than 72 characters, so the line break is read back here as well.
    const std::string detail = "<%size%>|<%sizebytes%>|<%size%><%sizebytes%>|<%disksize%>";
    const std::string expected = "<%disksize%>|<%disksizebytes%>|<%disksize%><%disksizebytes%>|<%disksize%>";
    for (const int version : {1, 2}) {
        const std::string xml = "<exportConfig version='" + std::to_string(version) + "'><headerFormat>" +
                                encodeTemplate(detail) + "</headerFormat><detailFormat>" +
                                encodeTemplate(detail) + "</detailFormat></exportConfig>";
        const TExportConfig config = readFrom(xml);
        // Migration changes the templates but leaves the version that was read, so a migrated
        // record still says 1.
        EXPECT_EQ(config.version, version);
        EXPECT_EQ(config.headerFormat, version == 1 ? expected : detail);
        EXPECT_EQ(config.detailFormat, version == 1 ? expected : detail);
        EXPECT_EQ(config.footerFormat, "");
    }
}

TEST(ExportConfigTest, SortingByDescription) {
    // The order is case-sensitive, with capitals before small letters, as "Beta" before "alpha"
    // shows. An empty description also acts as a wall: the records on either side are sorted
    // separately and none crosses it.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"beta", "Alpha"}, {"Alpha", "beta"}},
        {{"alpha", "Beta"}, {"Beta", "alpha"}},
        {{"c", "b", "a"}, {"a", "b", "c"}},
        {{"d", "c", "", "b", "a"}, {"c", "d", "", "a", "b"}}, // the empty one never moves
        {{"", "b", "a"}, {"", "a", "b"}},
        {{"b", "a", ""}, {"a", "b", ""}},
        {{}, {}},
        {{"same", "same"}, {"same", "same"}},
    };
    for (const auto& [before, after] : cases) {
        std::vector<TExportConfigPtr> configs;
        for (const std::string& description : before) {
            configs.push_back(described(description));
        }
        sortExportConfigs(configs);
        std::vector<std::string> sorted;
        for (const TExportConfigPtr& config : configs) {
            sorted.push_back(config->description);
        }
        EXPECT_EQ(sorted, after);
    }
}

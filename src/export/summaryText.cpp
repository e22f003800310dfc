// Text tables of the focus summary.
#include "export/summaryText.h"

#include "platform/clock.h"
#include "treemap/treeMapNode.h"
#include "util/utf8.h"

#include <cmath>
#include <ctime>

namespace voluscope {

namespace {

// Builds two fixed-width text tables by appending padded cells to one string. The header captions
// are spaced by hand to match the widths passed to the padding helpers, so a width and its caption
// must change together. Padding never cuts: a cell wider than its column pushes the rest of its
// line to the right.
constexpr size_t kNameWidth = 32;

size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); pos += characterLength(text, pos)) {
        ++count;
    }
    return count;
}

// Counts characters rather than bytes, so a name with multi-byte UTF-8 characters still fills its
// column correctly.
void padRight(std::string& out, std::string_view text, size_t width) {
    out += text;
    for (size_t count = characterCount(text); count < width; ++count) {
        out += ' ';
    }
}

// Measures bytes, unlike padRight, so it aligns only text made of one-byte characters.
void padLeft(std::string& out, std::string_view text, size_t width) {
    for (size_t count = text.size(); count < width; ++count) {
        out += ' ';
    }
    out += text;
}

void appendTypeLine(std::string& out, std::string_view name, const TFileTypeCount& count,
                    int64_t focusDiskSize) {
    padRight(out, name, kNameWidth);
    out += ' ';
    padLeft(out, std::to_string(count.files), 8);
    padLeft(out, formatSizeText(count.size), 11);
    padLeft(out, formatSizeText(count.diskSize), 11);
    padLeft(out, focusShareText(count.diskSize, focusDiskSize), 8);
    out += "\r\n";
}

std::string modifiedText(uint64_t fileTime) {
    if (fileTime == 0) {
        return {};
    }
    const time_t seconds = static_cast<time_t>(platform::unixSecondsFromFileTime(fileTime));
    tm local{};
    // An empty result still keeps the columns aligned, because listedFilesText pads it to 16
    // blanks.
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local));
}

} // namespace

std::string focusShareText(int64_t part, int64_t whole) {
    // Works in rounded tenths of a percent: 2 of 3 gives 666.67, rounded to 667, hence "66.7%".
    // Multiplying in long double keeps a large part times 1000 from overflowing int64_t.
    const int64_t tenths =
        whole > 0 ? std::llround(static_cast<long double>(part) * 1000 / static_cast<long double>(whole)) : 0;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string fileTypeTableText(const TFileTypeTable& table) {
    std::string out;
    padRight(out, "Type", kNameWidth);
    out += "    Files       Size  Disk size   Share\r\n";
    for (const TFileTypeRow& group : table.groups) {
        appendTypeLine(out, group.name, group.count, table.focusDiskSize);
        for (const TFileTypeRow& row : group.extensions) {
            // The indent counts towards kNameWidth, leaving 30 characters for the name.
            appendTypeLine(out, "  " + row.name, row.count, table.focusDiskSize);
        }
    }
    appendTypeLine(out, "Total", table.total, table.focusDiskSize);
    return out;
}

std::string listedFilesText(const std::vector<TListedFile>& files) {
    std::string out = "      Size  Disk size  Modified          Path\r\n";
    for (const TListedFile& file : files) {
        padLeft(out, formatSizeText(file.size), 10);
        padLeft(out, formatSizeText(file.diskSize), 11);
        out += "  ";
        padRight(out, modifiedText(file.modified), 16);
        out += "  ";
        // The path comes last and unpadded, so its length cannot disturb another column.
        out += file.path;
        out += "\r\n";
    }
    return out;
}

} // namespace voluscope

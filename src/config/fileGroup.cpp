// File classes: extension text and matching.
#include "config/fileGroup.h"

#include <algorithm>

namespace voluscope {

namespace {

bool isBlank(char c) {
    // Without the cast, bytes above 0x7F would be negative where char is signed and would count as
    // blanks, splitting UTF-8 names in the middle.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads a quoted item starting at text[pos] == '"'; a doubled quote stands for one quote,
// and a missing closing quote ends the item at the end of the text.
std::string readQuotedItem(std::string_view text, size_t& pos) {
    std::string item;
    ++pos;
    while (pos < text.size()) {
        // `pos` is advanced before the character is judged, so on return it stands just behind the
        // closing quote. For "a""b";c the item is a"b and `pos` is at the ';'.
        const char c = text[pos++];
        if (c != '"') {
            item += c;
        } else if (pos < text.size() && text[pos] == '"') {
            item += '"';
            ++pos;
        } else {
            break;
        }
    }
    return item;
}

bool needsQuotes(std::string_view item) {
    return std::any_of(item.begin(), item.end(), [](char c) { return isBlank(c) || c == ';' || c == '"'; });
}

} // namespace

std::vector<std::string> splitExtensionText(std::string_view text) {
    std::vector<std::string> items;
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
    };
    skipBlanks();
    while (pos < text.size()) {
        if (text[pos] == '"') {
            items.push_back(readQuotedItem(text, pos));
        } else {
            // When text[pos] is ';' the inner loop does not run and an empty item is added. The
            // separator step below then moves past that ';', so the outer loop still advances. A
            // quote inside an unquoted item is an ordinary character here.
            const size_t begin = pos;
            while (pos < text.size() && !isBlank(text[pos]) && text[pos] != ';') {
                ++pos;
            }
            items.emplace_back(text.substr(begin, pos - begin));
        }
        skipBlanks();
        if (pos < text.size() && text[pos] == ';') {
            // Stepping over a final ';' would end the outer loop before the item behind it was
            // seen, so it is added here: "a;" gives "a" and "". In "a;;b" the middle item comes
            // from the unquoted branch instead.
            if (pos + 1 == text.size()) {
                items.emplace_back(); // a final ';' closes an empty item
            }
            ++pos;
            skipBlanks();
        }
    }
    return items;
}

std::string joinExtensionText(const std::vector<std::string>& extensions) {
    std::string text;
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) {
            text += ';';
        }
        const std::string& item = extensions[i];
        // A lone empty item would otherwise become an empty text, which splits into no items at
        // all. In longer lists the separators already show it: two empty items give ";", which
        // splits back into two.
        if (needsQuotes(item) || (item.empty() && extensions.size() == 1)) {
            text += '"';
            for (const char c : item) {
                text += c;
                if (c == '"') {
                    text += '"';
                }
            }
            text += '"';
        } else {
            text += item;
        }
    }
    return text;
}

TFileGroup::TFileGroup(std::string description, std::string_view extensionText, uint32_t color)
    : description(std::move(description)), extensions(splitExtensionText(extensionText)), color(color),
      ramp(buildColorRamp(color)) {}

bool TFileGroup::matches(std::string_view fileName) const {
    for (const std::string& extension : extensions) {
        // The name must be longer than the extension to leave room for the dot. This also keeps
        // the unsigned subtractions below from wrapping around.
        if (extension.size() >= fileName.size()) {
            continue;
        }
        const std::string_view tail = fileName.substr(fileName.size() - extension.size());
        // For "a.tar.gz" and "tar.gz" the sizes are 8 and 6, so the dot is expected at index 1. An
        // empty extension matches names that end in a dot.
        if (fileName[fileName.size() - extension.size() - 1] == '.' &&
            std::equal(tail.begin(), tail.end(), extension.begin(), extension.end(),
                       [](char a, char b) { return asciiLower(a) == asciiLower(b); })) {
            return true;
        }
    }
    return false;
}

// Adjacent string literals are joined without a separator, so each literal except a class's last
// must end in ';' or two extensions would merge into one. Colours are 0x00BBGGRR: 0x000000FF is
// red, 0x0000FFFF yellow and 0x00FF0000 blue.
std::vector<TFileGroup> defaultFileGroups() {
    // Each class lists the classic extensions first, then what the same kind of file is
    // called on a Linux system, so that a Linux tree is coloured as well.
    return {
        {"Video/Movies",
         "qt;mov;mpeg;mpg;mpe;m1s;mp4;avi;mts;vob;wmv;rm;3gp;mkv;"
         "webm;m4v;ogv;flv;m2ts;asf;3g2",
         0x000000FF},
        {"Executables/System files",
         "exe;dll;sys;ini;msi;log;"
         "so;ko;AppImage;bin;run;o;a;pyc;efi;conf;journal",
         0x0000FFFF},
        {"Archives/Disk images",
         "zip;7zip;rar;iso;"
         "deb;rpm;tar;gz;xz;zst;bz2;tar.gz;tar.xz;tar.zst;tar.bz2;tgz;txz;tzst;tbz2;7z;lz;lz4;lzma;"
         "cpio;snap;flatpak;squashfs;img;qcow2;vdi;vmdk",
         0x00FF0000},
        {"Pictures/Images",
         "jpg;jpeg;gif;png;tif;tiff;nef;raw;rw2;cr2;bmp;psd;"
         "svg;webp;heic;heif;avif;jxl;ico;xcf;dng;arw;orf",
         0x0000FF00},
        {"Audio/Music",
         "mp2;mp3;wav;ogg;aif;alp;au;3gp;ac3;amr;aac;m4a;wma;aiff;flac;m4a;voc;"
         "opus;oga;mka;wv;ape;mid;midi;m4b",
         0x00C080FF},
    };
}

} // namespace voluscope

// File classes: a description, a list of file name extensions and the colour (with its
// ramp) in which the File Classes style paints the files that carry one of them.
#pragma once

#include "config/colorRamp.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// Splits an extension text into items. ';' separates items, and blanks (characters up to
// 0x20) around and between items separate too and are dropped. An item in double quotes
// may hold blanks and ';' (a doubled quote inside stands for one quote). An empty item
// arises between two ';', before a leading ';' and after a ';' that ends the text; a
// text of blanks only gives no item.
std::vector<std::string> splitExtensionText(std::string_view text);

// The text form of `extensions`: the items joined with ';'. An item that the splitting
// would not give back as it is (one holding a blank, ';' or '"', or a lone empty item) is
// written in double quotes, so that splitting the text always restores the list.
std::string joinExtensionText(const std::vector<std::string>& extensions);

struct TFileGroup {
    std::string description;
    std::vector<std::string> extensions; // without the leading dot
    uint32_t color = 0;                  // 0x00BBGGRR
    TColorRamp ramp{};                   // built from `color` by TConfig::rebuildColorRamps

    TFileGroup() = default;
    // `extensionText` is split with splitExtensionText; the ramp is built from `color`.
    TFileGroup(std::string description, std::string_view extensionText, uint32_t color);

    std::string extensionText() const { return joinExtensionText(extensions); }

    // True when one of the extensions ends `fileName` after a dot (see TConfig::findFileRamp).
    bool matches(std::string_view fileName) const;

    bool operator==(const TFileGroup&) const = default;
};

// The five classes a configuration file without a fileGroups element starts with.
std::vector<TFileGroup> defaultFileGroups();

} // namespace voluscope

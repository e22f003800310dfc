// Text utilities.
#include "util/Utils.h"

namespace voluscope {

namespace {
bool isBlank(char c) {
    // The cast matters where char is signed: bytes from 0x80 up would turn negative, pass as blank
    // and be cut off the ends of UTF-8 text.
    return static_cast<unsigned char>(c) <= 0x20;
}
} // namespace

std::string_view trimmedLeft(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin])) {
        ++begin;
    }
    return text.substr(begin);
}

std::string_view trimmedRight(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

// The result points into the caller's characters and owns none.
std::string_view trimmed(std::string_view text) {
    return trimmedRight(trimmedLeft(text));
}

} // namespace voluscope

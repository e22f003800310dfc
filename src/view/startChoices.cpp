// The start window's checks and the order in which its choices become views.
#include "view/startChoices.h"

#include "util/messageService.h"

#include <filesystem>
#include <system_error>

namespace voluscope {

bool validateFolderPath(const std::string& path) {
    // With an error code, a file system error such as a denied access makes is_directory answer
    // false instead of throwing, and so ends in the message too.
    std::error_code error;
    if (!path.empty() && std::filesystem::is_directory(path, error)) {
        return true;
    }
    showMessageBox("Bad Path", path + " is not a valid path");
    return false;
}

std::vector<std::string> splitPathField(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // When `start` equals the size, one more pass finds an empty piece and moves `start` past the
    // end, which stops the loop. "a;;b;" gives "a" and "b".
    while (start <= text.size()) {
        const size_t end = std::min(text.find(';', start), text.size());
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

std::optional<std::vector<TViewRequest>> checkedViewRequests(const std::vector<TViewRequest>& choices) {
    for (const TViewRequest& choice : choices) {
        if (!validateFolderPath(choice.path)) {
            return std::nullopt;
        }
    }
    // Choices A, B, C come back as C, B, A. No choices at all give an empty list, which is not the
    // same as the nullopt of a failed check.
    return std::vector<TViewRequest>(choices.rbegin(), choices.rend());
}

std::optional<std::vector<TViewRequest>> typedPathRequests(std::string_view fieldText) {
    std::vector<TViewRequest> choices;
    for (std::string& piece : splitPathField(fieldText)) {
        choices.push_back({piece, piece});
    }
    // A field holding only separators has no pieces, so it yields an empty list and no message.
    return checkedViewRequests(choices);
}

std::optional<std::string> droppedPathsText(const std::vector<std::string>& droppedPaths) {
    std::string text;
    for (const std::string& path : droppedPaths) {
        if (!validateFolderPath(path)) {
            return std::nullopt;
        }
        text += (text.empty() ? "" : ";") + path;
    }
    return text;
}

std::string driveIconName(platform::TDriveKind kind) {
    switch (kind) {
    case platform::TDriveKind::removable:
        return "drive_removable";
    case platform::TDriveKind::network:
        return "drive_network";
    case platform::TDriveKind::optical:
        return "drive_optical";
    case platform::TDriveKind::ram:
        return "drive_ram";
    case platform::TDriveKind::fixed:
        // Leaves the switch for the common return, so a value outside the enumeration also gets
        // the fixed drive's picture.
        break;
    }
    return "drive_fixed";
}

} // namespace voluscope

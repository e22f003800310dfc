// Tag replacement in export templates: element properties, counters and the nesting level.
#include "export/templateLanguage.h"

#include "config/config.h"
#include "export/summaryText.h"
#include "model/fileSystemNode.h"
#include "model/scanComparison.h"
#include "treemap/focusSummary.h"
#include "treemap/treeMapNode.h"

#include <unordered_map>

namespace voluscope {

namespace {

// Replaces "<%name%>" tags in a text with values from a TagContext. appendSubstitutedTags finds
// the markers and hands each name between them to tagValue, which looks it up in tagsByName and
// chooses a source. Counters and the nesting level come straight from the context; otherwise a
// change list entry goes before the element, and fixed placeholders stand in where neither
// applies. The declaration order of the tags matters, because isChangeTag tests a range of them.
enum class Tag {
    file,
    filename,
    fileext,
    path,
    pathfile,
    size,
    sizebytes,
    disksize,
    disksizebytes,
    filecreatedate,
    filecreatetime,
    filecreateage,
    filemodifydate,
    filemodifytime,
    filemodifyage,
    fileaccessdate,
    fileaccesstime,
    fileaccessage,
    isfile,
    isfolder,
    iscontainer,
    containsfiles,
    containsfolders,
    containscontainers,
    count,
    filecount,
    foldercount,
    containercount,
    localcount,
    localfilecount,
    localfoldercount,
    localcontainercount,
    nestinglevel,
    change,
    oldsize,
    oldsizebytes,
    newsize,
    newsizebytes,
    sizechange,
    sizechangebytes,
    filetypes,
    largestfiles,
    largestdiskfiles,
    newestfiles,
    oldestfiles,
};

// Built on the first call and then shared; the keys view string literals, so they stay valid for
// the whole run. The lookup is exact and case-sensitive. A tag added to the enum but not here
// cannot be reached from a template: its name gives "*BAD TAG*".
const std::unordered_map<std::string_view, Tag>& tagsByName() {
    static const std::unordered_map<std::string_view, Tag> tags = {
        {"file", Tag::file},
        {"filename", Tag::filename},
        {"fileext", Tag::fileext},
        {"path", Tag::path},
        {"pathfile", Tag::pathfile},
        {"size", Tag::size},
        {"sizebytes", Tag::sizebytes},
        {"disksize", Tag::disksize},
        {"disksizebytes", Tag::disksizebytes},
        {"filecreatedate", Tag::filecreatedate},
        {"filecreatetime", Tag::filecreatetime},
        {"filecreateage", Tag::filecreateage},
        {"filemodifydate", Tag::filemodifydate},
        {"filemodifytime", Tag::filemodifytime},
        {"filemodifyage", Tag::filemodifyage},
        {"fileaccessdate", Tag::fileaccessdate},
        {"fileaccesstime", Tag::fileaccesstime},
        {"fileaccessage", Tag::fileaccessage},
        {"isfile", Tag::isfile},
        {"isfolder", Tag::isfolder},
        {"iscontainer", Tag::iscontainer},
        {"containsfiles", Tag::containsfiles},
        {"containsfolders", Tag::containsfolders},
        {"containscontainers", Tag::containscontainers},
        {"count", Tag::count},
        {"filecount", Tag::filecount},
        {"foldercount", Tag::foldercount},
        {"containercount", Tag::containercount},
        {"localcount", Tag::localcount},
        {"localfilecount", Tag::localfilecount},
        {"localfoldercount", Tag::localfoldercount},
        {"localcontainercount", Tag::localcontainercount},
        {"nestinglevel", Tag::nestinglevel},
        {"change", Tag::change},
        {"oldsize", Tag::oldsize},
        {"oldsizebytes", Tag::oldsizebytes},
        {"newsize", Tag::newsize},
        {"newsizebytes", Tag::newsizebytes},
        {"sizechange", Tag::sizechange},
        {"sizechangebytes", Tag::sizechangebytes},
        {"filetypes", Tag::filetypes},
        {"largestfiles", Tag::largestfiles},
        {"largestdiskfiles", Tag::largestdiskfiles},
        {"newestfiles", Tag::newestfiles},
        {"oldestfiles", Tag::oldestfiles},
    };
    return tags;
}

// Marks a text value that does not apply, such as the dates of anything but a file.
constexpr std::string_view kVoid = "*VOID*";

const char* truthText(bool value) {
    return value ? "true" : "false";
}

// Whether any direct child element in the treemap satisfies `test`.
template <typename Test>
bool anyChild(const TTreeMapNode* element, Test test) {
    for (int32_t i = 0; i < element->childCount(); ++i) {
        const TFileSystemNode* node = element->childAt(i)->getNode();
        // A child without a file system node is passed over, so it never counts as a file, folder
        // or container.
        if (node && test(*node)) {
            return true;
        }
    }
    return false;
}

// The path of `name` below the folder at `parentPath`, as the elements' full paths join
// them (no second separator after a root such as "/").
std::string joinedPath(const std::string& parentPath, std::string_view name) {
    std::string path;
    path.reserve(parentPath.size() + 1 + name.size());
    path = parentPath;
    // "/home" and "a" give "/home/a", "/" and "a" give "/a", and an empty parent path gives just
    // "a", with no leading separator.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// The name tags of an element named `name`: the whole name, the part before the last dot,
// the part after it.
std::string nameValue(Tag tag, std::string_view name) {
    const size_t lastDot = name.rfind('.');
    if (tag == Tag::filename) {
        // Without a dot the length is npos, so the whole name is kept: "README" stays "README".
        // "a.tar.gz" gives "a.tar", and ".profile" gives an empty text.
        return std::string(name.substr(0, lastDot));
    }
    if (tag == Tag::fileext) {
        // The test for npos is needed: npos + 1 wraps to 0, and a name without a dot would come
        // back whole as its own extension.
        return lastDot == std::string_view::npos ? std::string() : std::string(name.substr(lastDot + 1));
    }
    return std::string(name);
}

// The values that need an element; `element` is not null.
std::string elementValue(Tag tag, const TTreeMapNode& element, const std::string* parentPath) {
    // The node may be null. Names and sizes are read from the element itself and still work then,
    // while the flags become "false" and the dates "*VOID*".
    const TFileSystemNode* node = element.getNode();
    const bool isFile = node && node->isFile();
    const std::string_view name = element.getName();
    switch (tag) {
    case Tag::file:
    case Tag::filename:
    case Tag::fileext:
        return nameValue(tag, name);
    case Tag::path:
        // A parent path supplied by the caller is used instead of asking the element. The same
        // choice is made for pathfile, so both tags agree on the folder.
        return parentPath ? *parentPath : element.getParentPath();
    case Tag::pathfile:
        return parentPath ? joinedPath(*parentPath, name) : element.getPath();
    case Tag::size:
        return element.getSizeText();
    case Tag::sizebytes:
        return std::to_string(element.getSize());
    case Tag::disksize:
        return element.getDiskSizeText();
    case Tag::disksizebytes:
        return std::to_string(element.getDiskSize());
    case Tag::filecreatedate:
    case Tag::filecreatetime:
    case Tag::filecreateage:
    case Tag::filemodifydate:
    case Tag::filemodifytime:
    case Tag::filemodifyage:
    case Tag::fileaccessdate:
    case Tag::fileaccesstime:
    case Tag::fileaccessage: {
        // Dates, times and ages are given for files only; folders, containers and elements without
        // a node get the placeholder.
        if (!isFile) {
            return std::string(kVoid);
        }
        const bool date =
            tag == Tag::filecreatedate || tag == Tag::filemodifydate || tag == Tag::fileaccessdate;
        const bool time =
            tag == Tag::filecreatetime || tag == Tag::filemodifytime || tag == Tag::fileaccesstime;
        // The outer case labels admit three date, three time and three age tags, so exactly one of
        // the three flags is true. A new tag in this group must be added to the matching test, or
        // it is treated as an age.
        const bool age = !date && !time;
        switch (tag) {
        case Tag::filecreatedate:
        case Tag::filecreatetime:
        case Tag::filecreateage:
            return element.getCreationText(date, time, age);
        case Tag::filemodifydate:
        case Tag::filemodifytime:
        case Tag::filemodifyage:
            return element.getModifiedText(date, time, age);
        // Only the three access tags are left here.
        default:
            return element.getAccessText(date, time, age);
        }
    }
    case Tag::isfile:
        return truthText(isFile);
    case Tag::isfolder:
        return truthText(node && node->isFolder());
    case Tag::iscontainer:
        return truthText(node && node->isContainer());
    case Tag::containsfiles:
        // This and the two cases below look at direct children only; a file deeper in the tree
        // does not make the answer "true".
        return truthText(anyChild(&element, [](const TFileSystemNode& child) { return child.isFile(); }));
    case Tag::containsfolders:
        return truthText(anyChild(&element, [](const TFileSystemNode& child) { return child.isFolder(); }));
    case Tag::containscontainers:
        return truthText(
            anyChild(&element, [](const TFileSystemNode& child) { return child.isContainer(); }));
    case Tag::filetypes:
        // The summary is requested again for every occurrence of this tag or of a file list tag
        // below; nothing is kept here between them.
        return fileTypeTableText(summarizeFocus(element, getConfig()->fileGroups).types);
    case Tag::largestfiles:
    case Tag::largestdiskfiles:
    case Tag::newestfiles:
    case Tag::oldestfiles: {
        const TLargestOrder order = tag == Tag::largestfiles       ? TLargestOrder::size
                                    : tag == Tag::largestdiskfiles ? TLargestOrder::diskSize
                                    : tag == Tag::newestfiles      ? TLargestOrder::newest
                                                                   : TLargestOrder::oldest;
        return listedFilesText(summarizeFocus(element, getConfig()->fileGroups).files(order));
    }
    // tagValue answers the counters, the nesting level and the change tags before it calls this
    // function, so they need no case here.
    default:
        return {};
    }
}

// The values without an element: texts are "*VOID*", byte counts "0", flags "false".
std::string valueWithoutElement(Tag tag) {
    switch (tag) {
    case Tag::sizebytes:
    case Tag::disksizebytes:
    case Tag::oldsizebytes:
    case Tag::newsizebytes:
    case Tag::sizechangebytes:
        return "0";
    case Tag::isfile:
    case Tag::isfolder:
    case Tag::iscontainer:
    case Tag::containsfiles:
    case Tag::containsfolders:
    case Tag::containscontainers:
        return "false";
    // Names, paths, dates, lists and formatted sizes end here. So without an element "size" gives
    // "*VOID*" while "sizebytes" gives "0", which still reads as a number.
    default:
        return std::string(kVoid);
    }
}

// Relies on the enum order: the change tags must stay contiguous, from change to sizechangebytes.
// A change tag declared outside that range would be sent to elementValue or changeEntryValue,
// which have no case for it.
bool isChangeTag(Tag tag) {
    return tag >= Tag::change && tag <= Tag::sizechangebytes;
}

// A difference with its sign: "+1.5Mb", "-200b", "0b".
std::string signedSizeText(int64_t bytes) {
    if (bytes == 0) {
        return formatSizeText(0);
    }
    // The magnitude is formatted on its own and the sign put in front, so -200 is formatted as 200
    // and then gets its "-".
    std::string text = formatSizeText(bytes > 0 ? bytes : -bytes);
    text.insert(0, 1, bytes > 0 ? '+' : '-');
    return text;
}

// Expects a tag accepted by isChangeTag. The default is sizechangebytes, a plain number: a growth
// of 1500 bytes gives "1500" without the "+" that sizechange shows, a loss gives "-1500".
std::string changeValue(Tag tag, const TElementChange& change) {
    switch (tag) {
    case Tag::change:
        return std::string(changeKindWord(change.kind));
    case Tag::oldsize:
        return formatSizeText(change.oldSize);
    case Tag::oldsizebytes:
        return std::to_string(change.oldSize);
    case Tag::newsize:
        return formatSizeText(change.newSize);
    case Tag::newsizebytes:
        return std::to_string(change.newSize);
    case Tag::sizechange:
        return signedSizeText(change.difference());
    default:
        return std::to_string(change.difference());
    }
}

// The element tags of a line of a change list: names from its path, sizes and kind from
// the element now (or, deleted, as it was), no dates.
std::string changeEntryValue(Tag tag, const TChangeEntry& entry) {
    // A null `current` means the element was deleted. `earlier` must then be set, since it is
    // dereferenced without a further test.
    const TFileSystemNode& node = entry.current ? *entry.current : *entry.earlier;
    const size_t slash = entry.path.rfind('/');
    // For "/a/b.txt" the last slash is at 2 and the name is "b.txt"; a path without a slash is
    // itself the name.
    const std::string_view name = slash == std::string::npos ? std::string_view(entry.path)
                                                             : std::string_view(entry.path).substr(slash + 1);
    switch (tag) {
    case Tag::file:
    case Tag::filename:
    case Tag::fileext:
        return nameValue(tag, name);
    case Tag::path:
        // A slash at 0 is the root and has to be kept: "/b.txt" gives "/", whereas "/a/b.txt"
        // gives "/a".
        return slash == std::string::npos ? std::string() : entry.path.substr(0, slash == 0 ? 1 : slash);
    case Tag::pathfile:
        return entry.path;
    case Tag::size:
        return formatSizeText(node.getSize());
    case Tag::sizebytes:
        return std::to_string(node.getSize());
    case Tag::disksize:
        return formatSizeText(node.getDiskSize());
    case Tag::disksizebytes:
        return std::to_string(node.getDiskSize());
    case Tag::isfile:
        return truthText(node.isFile());
    case Tag::isfolder:
        return truthText(node.isFolder());
    case Tag::iscontainer:
        return truthText(node.isContainer());
    // Dates and file lists become "*VOID*" here, and the three tags about contained elements
    // become "false".
    default:
        return valueWithoutElement(tag);
    }
}

std::string tagValue(std::string_view name, const TagContext& context) {
    const auto& tags = tagsByName();
    const auto found = tags.find(name);
    if (found == tags.end()) {
        // An unknown name leaves a visible marker in the output and the replacement goes on.
        // Blanks are not trimmed, so "<% size %>" is unknown too.
        return "*BAD TAG*";
    }
    // The counters need neither an element nor a change entry, so they are answered before either
    // is looked at.
    switch (found->second) {
    case Tag::count:
        return std::to_string(context.count);
    case Tag::filecount:
        return std::to_string(context.fileCount);
    case Tag::foldercount:
        return std::to_string(context.folderCount);
    case Tag::containercount:
        return std::to_string(context.containerCount);
    case Tag::localcount:
        return std::to_string(context.localCount);
    case Tag::localfilecount:
        return std::to_string(context.localFileCount);
    case Tag::localfoldercount:
        return std::to_string(context.localFolderCount);
    case Tag::localcontainercount:
        return std::to_string(context.localContainerCount);
    case Tag::nestinglevel:
        return std::to_string(context.nestingLevel);
    default:
        break;
    }
    const Tag tag = found->second;
    // A change entry takes precedence: if the context also has an element, that element is not
    // used for any of the remaining tags.
    if (context.change) {
        return isChangeTag(tag) ? changeValue(tag, context.change->change)
                                : changeEntryValue(tag, *context.change);
    }
    if (isChangeTag(tag)) {
        const TFileSystemNode* node = context.element ? context.element->getNode() : nullptr;
        // Needs both a comparison and a node to look up in it; if either is absent, the byte
        // counts are "0" and the other change tags "*VOID*".
        return context.comparison && node ? changeValue(tag, context.comparison->changeOf(*node))
                                          : valueWithoutElement(tag);
    }
    return context.element ? elementValue(tag, *context.element, context.parentPath)
                           : valueWithoutElement(tag);
}

} // namespace

// Appends to `out` and leaves its earlier content alone. Inserted values are not searched again,
// because only `text` is scanned: a file whose name contains "<%size%>" appears under that name.
void appendSubstitutedTags(std::string_view text, const TagContext& context, std::string& out) {
    for (;;) {
        // Both markers are searched from the start of what is left: a "%>" before the first
        // "<%" ends the replacement, with the rest copied unchanged.
        const size_t open = text.find("<%");
        const size_t close = text.find("%>");
        // The order of the tests matters: `open + 2` is only computed once `open` is known to be a
        // real position. In "<%>" the markers share the "%", with open 0 and close 1, so the text
        // is copied as it is.
        if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) {
            out += text;
            return;
        }
        out += text.substr(0, open);
        // In "a<%size%>b" open is 1 and close is 7, so the name is the 4 characters from position
        // 3, and "b" is left for the next round.
        out += tagValue(text.substr(open + 2, close - open - 2), context);
        text.remove_prefix(close + 2);
    }
}

std::string substituteTags(std::string_view text, const TagContext& context) {
    std::string out;
    appendSubstitutedTags(text, context, out);
    return out;
}

} // namespace voluscope

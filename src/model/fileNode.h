// A file, the main data of a file that has streams ("::$DATA"), or an alternate data
// stream; and the refresh of a single file's information.
#pragma once

#include "model/fileSystemNode.h"
#include "platform/findData.h"

namespace voluscope {

class TFileNode : public TFileSystemNode {
public:
    using Info = Values;

    // A new file node, attached to `parent` (which then gains its sizes) when given.
    static TFileNode* create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name,
                             const Info& info);

    TTreeMapNode* createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) override;
    bool isFile() const override { return true; }

    // Refreshes sizes, attributes and times from a directory entry of the file at `path`,
    // marks the node seen and touches the change tick up the chain. A stream host keeps its
    // aggregated sizes: the entry then refreshes its "::$DATA" child.
    void updateFromFindData(std::string_view path, const platform::TFindData& entry);

    // Refreshes sizes, attributes and times by the node's full path. False, with nothing
    // changed, when the file cannot be examined (nothing is logged then).
    bool refreshInfo(bool quiet);

    // The node whose sizes the file's own entry sets: a stream host's "::$DATA" child, else
    // the file. Callers take its recordSizes() before updateFromFindData or refreshInfo.
    TFileSystemNode* entrySizedNode() { return getChildCount() > 0 ? getChild(0) : this; }
    // Tells the views what updateFromFindData or refreshInfo changed: `sized` (the
    // entrySizedNode) with `before`, its sizes taken first, then the host itself when `sized`
    // is its main data. The caller holds the write lock it changed the node under.
    void notifyEntryChanged(TNodeProxy& proxy, uint8_t inheritedTags, TFileSystemNode* sized,
                            const TFileModifiedAttributes& before);

    // Reads the file's alternate data streams into child nodes (see streamReader.h). The caller
    // holds the write lock. `folderFd` is the file's folder open (from a scan), or -1 to
    // open it from the root one name at a time, following no link.
    void scanStreams(TScanControl& thread, uint8_t inheritedTags, int folderFd = -1);

    // Gives the file (a stream host: its main data) the share `share` of the file's whole
    // `size` and `allocated` bytes, passing the differences up.
    void applyShare(uint8_t share, int64_t size, int64_t allocated);
    // Records the file among the names of the entry's inode when it has several links (or
    // had), and re-divides the inode's other names in the tree when the link count they were
    // divided by is not the entry's, telling the views. `size` is the file's whole size.
    // Caller holds the write lock.
    void joinLinks(const platform::TFindData& entry, int64_t size);

private:
    TFileNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name, const Info& info);
    // Sizes (shared among the links), attributes and times from the file's entry.
    void applyEntry(const platform::TFindData& info, int64_t size);
};

// The share count of a file with `links` hard links: each name carries 1/links of the
// file's sizes, up to 255 (what the node's divisor holds).
inline uint8_t shareCountFor(uint32_t links) {
    return links <= 1 ? 1 : links >= 255 ? 255 : static_cast<uint8_t>(links);
}

// Re-reads the link count of every inode that lost a name in the tree since the last call (a
// name deleted, a folder removed, a name now holding another file) and re-divides its
// remaining names by it, telling the views. Cheap when no name was lost. Caller holds the
// write lock.
void settleHardLinks(TNodeProxy& proxy);

// The size a node records for a file: the allocated bytes for compressed, sparse and
// offline files, the length otherwise. `info` carries both figures when the caller has
// them; without it the file at `path` is examined, and a failure is logged (unless
// `quiet`) and gives 0.
int64_t computeFileSize(std::string_view path, uint32_t attributes, const platform::TFindData* info,
                        int64_t findSize, bool quiet);

} // namespace voluscope

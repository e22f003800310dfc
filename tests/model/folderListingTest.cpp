// Listings read ahead: every request gives the same listing a direct read gives, whether
// it was read by the worker, is being read, or was never started; dropped requests and a
// prefetcher that ends with requests pending leave no descriptor open.
#include "model/folderListing.h"
#include "support/processCounts.h"
#include "support/tempTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

using namespace voluscope;
using voluscope::testing::TempTree;

namespace {

std::set<std::string> namesOf(const TFolderListing& listing) {
    std::set<std::string> names;
    for (const auto& entry : listing.entries()) {
        names.emplace(entry.name);
    }
    return names;
}

} // namespace

TEST(FolderListing, PrefetchedListingsMatchDirectReads) {
    TempTree tree;
    constexpr int kFolders = 40;
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file <= folder % 5; ++file) {
            tree.makeFile(std::string("d") + std::to_string(folder) + "/f" + std::to_string(file), 1);
        }
    }
    const int descriptorsBefore = voluscope::testing::descriptorCount();
    {
        TFolderListing root;
        ASSERT_EQ(root.read(-1, "", tree.root()), 0);
        TListingPrefetcher prefetcher;
        std::vector<TListingPrefetcher::TTicket> tickets;
        for (int folder = 0; folder < kFolders; ++folder) {
            tickets.push_back(prefetcher.request(root.fd(), std::string("d") + std::to_string(folder)));
        }
        tickets.push_back(prefetcher.request(root.fd(), "missing"));
        for (int folder = 0; folder < kFolders; ++folder) {
            if (folder % 7 == 3) {
                prefetcher.cancel(tickets[static_cast<size_t>(folder)]);
                continue;
            }
            int error = -1;
            const auto listing = prefetcher.take(tickets[static_cast<size_t>(folder)], error);
            ASSERT_EQ(error, 0);
            ASSERT_NE(listing, nullptr);
            TFolderListing direct;
            ASSERT_EQ(direct.read(root.fd(), std::string("d") + std::to_string(folder), {}), 0);
            EXPECT_EQ(namesOf(*listing), namesOf(direct)) << folder;
        }
        int error = 0;
        prefetcher.take(tickets.back(), error);
        EXPECT_EQ(error, ENOENT);
        // Requests still pending when the prefetcher goes are dropped with it.
        prefetcher.request(root.fd(), "d1");
        prefetcher.request(root.fd(), "d2");
    }
    EXPECT_EQ(voluscope::testing::descriptorCount(), descriptorsBefore);
}

TEST(FolderListing, LargeFoldersAreReadInChunksWithOrWithoutReadingAhead) {
    TempTree tree;
    // With "." and "..", three chunks, the last holding a single entry: its names are short
    // enough to sit inside the string object itself, so a chunk that moved would leave the
    // entry's name pointing at the wrong bytes.
    const size_t total = TFolderListing::kChunkEntries * 2 - 1;
    for (size_t i = 0; i < total; ++i) {
        tree.makeFile("big/f" + std::to_string(i), 0);
    }
    enum Mode { inTurn, readAhead, readAheadHelped };
    for (const Mode mode : {inTurn, readAhead, readAheadHelped}) {
        SCOPED_TRACE(mode == inTurn      ? "chunks read in turn"
                     : mode == readAhead ? "next chunk read on the prefetch thread"
                                         : "next chunk inspected by both threads");
        TListingPrefetcher prefetcher;
        TFolderListing listing;
        ASSERT_EQ(listing.read(-1, "", tree.path("big")), 0);
        std::set<std::string> names;
        std::vector<size_t> chunkSizes;
        do {
            if (mode != inTurn && listing.hasMore()) {
                const TListingPrefetcher::TTicket ticket = prefetcher.requestChunk(listing);
                if (mode == readAheadHelped) {
                    listing.helpReadAhead();
                }
                prefetcher.cancel(ticket); // waits for it, or drops it
            }
            chunkSizes.push_back(listing.entries().size());
            EXPECT_GE(listing.fd(), 0) << "the directory stays open for entries to be opened relative to it";
            for (const auto& entry : listing.entries()) {
                EXPECT_TRUE(entry.name == "." || entry.name == ".." || entry.name.starts_with("f"))
                    << entry.name;
                names.emplace(entry.name);
            }
        } while (listing.readMore());
        EXPECT_EQ(chunkSizes,
                  (std::vector<size_t>{TFolderListing::kChunkEntries, TFolderListing::kChunkEntries, 1}));
        EXPECT_EQ(names.size(), total + 2) << "every entry once, with . and ..";
        EXPECT_GE(listing.fd(), 0);
    }
}

TEST(FolderListing, AChunkReadAheadIsDroppedSafelyWhenTheListingIsAbandoned) {
    TempTree tree;
    for (size_t i = 0; i < TFolderListing::kChunkEntries * 3; ++i) {
        tree.makeFile("big/f" + std::to_string(i), 0);
    }
    const int descriptorsBefore = voluscope::testing::descriptorCount();
    for (int round = 0; round < 20; ++round) {
        TListingPrefetcher prefetcher;
        auto listing = std::make_unique<TFolderListing>();
        ASSERT_EQ(listing->read(-1, "", tree.path("big")), 0);
        const TListingPrefetcher::TTicket ticket = prefetcher.requestChunk(*listing);
        prefetcher.cancel(ticket); // whether it ran, runs or never started
        listing.reset();
    }
    EXPECT_EQ(voluscope::testing::descriptorCount(), descriptorsBefore);
}

TEST(FolderListing, AListingBeingReadIsInspectedByAHelperExactlyOnce) {
    TempTree tree;
    // Sizes tell the entries apart: an inspection written to the wrong entry, or one lost
    // when the reader drops vanished entries while a helper still inspects, shows as a size
    // that does not match the name.
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
        tree.makeFile("d/f" + std::to_string(i), i % 97);
    }
    TFolderListing root;
    ASSERT_EQ(root.read(-1, "", tree.root()), 0);
    for (int round = 0; round < 30; ++round) {
        TFolderListing listing;
        std::atomic<bool> readDone{false};
        std::thread helper([&] {
            while (!readDone.load()) {
                listing.helpRead(); // returns at once before and after the read
            }
        });
        const int error = listing.read(root.fd(), "d", {});
        readDone.store(true);
        helper.join();
        ASSERT_EQ(error, 0);
        ASSERT_EQ(listing.entries().size(), size_t{kFiles} + 2) << "every entry, with . and ..";
        std::set<std::string> names;
        for (const auto& entry : listing.entries()) {
            names.emplace(entry.name);
            if (entry.name.starts_with("f")) {
                EXPECT_EQ(entry.size, std::stoi(std::string(entry.name.substr(1))) % 97) << entry.name;
            }
        }
        EXPECT_EQ(names.size(), size_t{kFiles} + 2);
    }
}

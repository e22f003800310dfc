// The export dialog's worker run: it reads the element under the read lock, refuses without
// one and writes nothing, reports progress and its end, and stops on request.
#include "export/exportJob.h"

#include "export/exportConfigs.h"
#include "platform/safeFile.h"
#include "scannedTreeMap.h"
#include "support/polling.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace voluscope;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingProxy;
using voluscope::testing::ScannedTreeMap;

namespace {

// A source over the scanned tree that records the thread it was asked on and whether the
// read lock was held when the element was asked for.
struct TreeSource final : TExportSource {
    // Neither pointer is owned; the map behind them has to outlive the job. Left null, they are
    // the two cases in which a run is refused.
    TNodeProxy* lock = nullptr;
    const TTreeMapNode* focus = nullptr;
    std::thread::id askedOn;
    bool lockedWhenAsked = false;

    TNodeProxy* exportLock() override {
        askedOn = std::this_thread::get_id();
        return lock;
    }
    const TTreeMapNode* exportFocus() override {
        // The question is about the calling thread, so it has to be put here, inside the callback.
        // The cast holds because the tests only ever set the proxy of a ScannedTreeMap; a null
        // lock is caught before it.
        lockedWhenAsked = lock && static_cast<RecordingProxy*>(lock)->lock.isHeldByThisThread();
        return focus;
    }
};

// Filled from the job's callbacks, hence the mutex. An empty result means that the end was never
// reported.
struct Ended {
    std::mutex mutex;
    std::optional<TExportResult> result;
    std::vector<int> positions;
};

// The callbacks keep a reference to the record, so it has to outlive the job. The tests declare it
// before the TExportJob, which is therefore destroyed first.
TExportJobEvents recordInto(Ended& ended) {
    TExportJobEvents events;
    events.progressed = [&ended](int position) {
        const std::lock_guard guard(ended.mutex);
        ended.positions.push_back(position);
    };
    events.finished = [&ended](const TExportResult& result) {
        const std::lock_guard guard(ended.mutex);
        ended.result = result;
    };
    return events;
}

bool exists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so even a link to nowhere counts as something written.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

TEST(ExportJobTest, WithoutALockOrAnElementNothingStartsAndNothingIsWritten) {
    ScannedTreeMap map;
    map.tree.makeFile("a.txt", 10);
    map.scan();
    const std::string path = map.tree.path("out.txt");
    TreeSource noLock;
    TreeSource noFocus;
    noFocus.lock = &map.proxy;
    for (TreeSource* source : {&noLock, &noFocus}) {
        Ended ended;
        TExportJob job;
        EXPECT_FALSE(job.start(*source, *builtinExportConfigs()[1], path, recordInto(ended)));
        // Waiting must also return after a refused start; afterwards no late event can arrive and
        // the checks are final.
        job.wait();
        EXPECT_FALSE(ended.result.has_value());
        EXPECT_FALSE(exists(path));
    }
    EXPECT_TRUE(noFocus.lockedWhenAsked) << "the element is asked for under the read lock";
    EXPECT_EQ(map.proxy.lock.readHoldsOfThisThread(), 0);
}

TEST(ExportJobTest, TheWorkerWritesWhatTheRunWritesAndReportsItsEnd) {
    ScannedTreeMap map;
    map.tree.makeFile("a.txt", 1536);
    // A file in a subfolder, because this configuration's template treats files and folders that
    // contain files differently.
    map.tree.makeFile("Sub/b.bin", 1048576);
    map.scan();
    TreeSource source;
    source.lock = &map.proxy;
    source.focus = map.root;
    const std::string viaJob = map.tree.path("job.txt");
    const std::string direct = map.tree.path("direct.txt");
    const TExportConfig& config = *builtinExportConfigs()[0];
    Ended ended;
    TExportJob job;
    ASSERT_TRUE(job.start(source, config, viaJob, recordInto(ended)));
    // Read before wait(): start() returns only once the element has been asked for, since its
    // result depends on the answer.
    EXPECT_NE(source.askedOn, std::this_thread::get_id()) << "asked on the worker";
    EXPECT_TRUE(source.lockedWhenAsked);
    // After this the worker has ended, so the record can be read without its mutex.
    job.wait();
    ASSERT_TRUE(ended.result.has_value());
    EXPECT_EQ(ended.result->outcome, TExportOutcome::completed);
    EXPECT_EQ(ended.result->message, "Export completed");
    ASSERT_FALSE(ended.positions.empty());
    EXPECT_EQ(ended.positions.back(), kExportProgressRange);
    // Together with the last value this means that progress never steps back and finishes at the
    // full range.
    EXPECT_TRUE(std::is_sorted(ended.positions.begin(), ended.positions.end()));

    // The same export without a job gives the reference text. Both output files lie in the scanned
    // folder but were written after the scan, so neither shows up in the other.
    EXPECT_EQ(exportToFile(config, *map.root, map.proxy, direct).outcome, TExportOutcome::completed);
    std::string fromJob;
    std::string fromRun;
    // The returned optional holds an error; no value means that the file was read.
    ASSERT_FALSE(platform::readWholeFile(viaJob, fromJob).has_value());
    ASSERT_FALSE(platform::readWholeFile(direct, fromRun).has_value());
    EXPECT_EQ(fromJob, fromRun);
}

TEST(ExportJobTest, AWriterWaitsForTheRunAndAStopRequestEndsItAfterAFile) {
    ScannedTreeMap map;
    // Enough files that plenty is left to write after the first progress report, so the stop
    // request is seen before the run would complete.
    for (int index = 0; index < 200; ++index) {
        map.tree.makeFile(std::string("f").append(std::to_string(index)), 100);
    }
    map.scan();
    TreeSource source;
    source.lock = &map.proxy;
    source.focus = map.root;
    // The first progress report holds the worker until the test has asked it to stop and
    // a writer is waiting.
    std::atomic<bool> release{false};
    std::atomic<bool> reported{false};
    Ended ended;
    TExportJobEvents events = recordInto(ended);
    // Replaces the recording callback, so no positions are kept here; the end is still recorded.
    // The worker spins in it with the read lock held, which fixes the point at which the test
    // acts.
    events.progressed = [&](int) {
        reported = true;
        while (!release) {
            std::this_thread::yield();
        }
    };
    TExportConfig config = *builtinExportConfigs()[1];
    TExportJob job;
    ASSERT_TRUE(job.start(source, config, map.tree.path("out.txt"), std::move(events)));
    ASSERT_TRUE(pollUntil([&] { return reported.load(); }));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        const TWriteGuard write(map.proxy);
        written = true;
    });
    job.requestAbort();
    // This holds whether or not the writer has reached its guard yet: the worker cannot leave the
    // callback before release is set.
    EXPECT_FALSE(written) << "the worker holds the read lock";
    // Has to come after the stop request, so that the worker sees it as soon as it goes on, and
    // before wait(), which would otherwise never return.
    release = true;
    job.wait();
    writer.join();
    EXPECT_TRUE(written);
    ASSERT_TRUE(ended.result.has_value());
    // A stopped run reports its end like a complete one, only with another outcome, and leaves the
    // partial file.
    EXPECT_EQ(ended.result->outcome, TExportOutcome::aborted);
    EXPECT_EQ(ended.result->message, "Export aborted, output file is incomplete");
}

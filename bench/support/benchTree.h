// The generated trees the scan benchmarks share, each made once and reused: the benchmark
// tree (200,000 files, half of them in about 4,000 folders and half in one folder of
// 100,000 files), the sized trees of N files in folders of 45, chains of folders, and
// trees of varied names and sizes: nested, or all in one folder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace voluscope::bench {

// Where the benchmarks keep what they generate: $VOLUSCOPE_BENCH_DIR, or /tmp.
inline std::string benchDir() {
    const char* base = std::getenv("VOLUSCOPE_BENCH_DIR");
    return base && *base ? base : "/tmp";
}

// Whether `path` is a file with something in it (one generated before, and completed).
inline bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

inline std::string benchTreePath() {
    return benchDir() + "/voluscope-bench-tree";
}

inline void writeFile(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    static const std::string block(8192, 'v');
    while (size > 0) {
        const size_t chunk = size < block.size() ? size : block.size();
        if (::write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk)) {
            std::perror(path.c_str());
            std::exit(1);
        }
        size -= chunk;
    }
    ::close(fd);
}

// Creates the tree unless a complete one exists; returns its root.
inline std::string ensureBenchTree() {
    const std::string root = benchTreePath();
    const std::string marker = root + "/.complete";
    if (::access(marker.c_str(), F_OK) == 0) {
        return root;
    }
    std::fprintf(stderr, "generating %s (200,000 files)...\n", root.c_str());
    const std::string command = "rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0) {
        std::exit(1);
    }
    ::mkdir(root.c_str(), 0755);
    // 40 top folders x 100 subfolders x 25 files, sizes 0..16 KB.
    unsigned seed = 12345;
    for (int top = 0; top < 40; ++top) {
        const std::string topPath = root + "/top-" + std::to_string(top);
        ::mkdir(topPath.c_str(), 0755);
        for (int sub = 0; sub < 100; ++sub) {
            const std::string subPath = topPath + "/folder-" + std::to_string(sub);
            ::mkdir(subPath.c_str(), 0755);
            for (int file = 0; file < 25; ++file) {
                seed = seed * 1103515245 + 12345;
                writeFile(subPath + "/file-" + std::to_string(file) + ".dat", (seed >> 8) % 16384);
            }
        }
    }
    const std::string flat = root + "/flat";
    ::mkdir(flat.c_str(), 0755);
    for (int file = 0; file < 100000; ++file) {
        writeFile(flat + "/entry-" + std::to_string(file) + ".bin", file % 7 == 0 ? 100 : 0);
    }
    writeFile(marker, 0);
    return root;
}

inline std::string sizedTreePath(long files) {
    const char* base = std::getenv("VOLUSCOPE_BENCH_DIR");
    return std::string(base && *base ? base : "/tmp") + "/voluscope-tree-" + std::to_string(files);
}

// A file of `size` bytes that occupies no blocks: the sized trees must fit on any disk, and
// the scanners under test pay the same system calls for a sparse file as for a full one.
inline void makeSparseFile(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// Creates, unless a complete one exists, a tree of `files` files in folders of 45 files,
// grouped 45 folders to a parent folder level by level (so 1,000,000 files sit four levels
// deep), sizes 0..1 MB; returns its root.
inline std::string ensureSizedTree(long files) {
    constexpr long kFanOut = 45;
    const std::string root = sizedTreePath(files);
    const std::string marker = root + "/.complete";
    if (::access(marker.c_str(), F_OK) == 0) {
        return root;
    }
    std::fprintf(stderr, "generating %s (%ld files)...\n", root.c_str(), files);
    const std::string command = "rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0) {
        std::exit(1);
    }
    ::mkdir(root.c_str(), 0755);
    long levels = 1; // folder levels above the files
    for (long span = kFanOut * kFanOut; span < files; span *= kFanOut) {
        ++levels;
    }
    unsigned seed = 4711;
    std::string folder;
    for (long file = 0; file < files; ++file) {
        if (file % kFanOut == 0) {
            // The folder of this file: its index in base 45, one digit per level.
            folder = root;
            long index = file / kFanOut;
            std::string digits;
            for (long level = 0; level < levels; ++level) {
                digits.insert(0, "/d" + std::to_string(index % kFanOut));
                index /= kFanOut;
            }
            for (size_t slash = digits.find('/', 1); slash != std::string::npos;
                 slash = digits.find('/', slash + 1)) {
                ::mkdir((root + digits.substr(0, slash)).c_str(), 0755);
            }
            folder += digits;
            ::mkdir(folder.c_str(), 0755);
        }
        seed = seed * 1103515245 + 12345;
        makeSparseFile(folder + "/file-" + std::to_string(file % kFanOut) + ".dat", (seed >> 8) % (1 << 20));
    }
    writeFile(marker, 0);
    return root;
}

inline std::string chainTreePath(long levels, long elements) {
    const char* base = std::getenv("VOLUSCOPE_BENCH_DIR");
    return std::string(base && *base ? base : "/tmp") + "/voluscope-chain-" + std::to_string(levels) + "-" +
           std::to_string(elements);
}

// Creates, unless a complete one exists, about `elements` elements hung in a chain of
// `levels` folders, each holding its share of files (names of varied length with varied
// extensions, sparse sizes 0..64 KB) and the next folder; returns its root. Made through
// directory descriptors: the chain may be deeper than PATH_MAX.
inline std::string ensureChainTree(long levels, long elements) {
    const std::string root = chainTreePath(levels, elements);
    const std::string marker = root + "/.complete";
    if (::access(marker.c_str(), F_OK) == 0) {
        return root;
    }
    std::fprintf(stderr, "generating %s (%ld levels, %ld elements)...\n", root.c_str(), levels, elements);
    const std::string command = "rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0) {
        std::exit(1);
    }
    ::mkdir(root.c_str(), 0755);
    static const char* const kExtensions[] = {".txt", ".js", ".json", ".o", ".png", ".tar.gz", ""};
    const long filesPerLevel = elements / levels > 1 ? elements / levels - 1 : 0;
    unsigned seed = 2024;
    int current = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (long level = 0; level < levels && current >= 0; ++level) {
        for (long file = 0; file < filesPerLevel; ++file) {
            seed = seed * 1103515245 + 12345;
            const std::string name =
                std::string(1 + (seed >> 4) % 12, static_cast<char>('a' + (seed >> 9) % 26)) +
                std::to_string(file) + kExtensions[(seed >> 13) % 7];
            const int fd = ::openat(current, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::ftruncate(fd, static_cast<off_t>((seed >> 8) % 65536)) != 0) {
                std::perror(name.c_str());
                std::exit(1);
            }
            ::close(fd);
        }
        if (::mkdirat(current, "next", 0755) != 0) {
            std::perror("next");
            std::exit(1);
        }
        const int next = ::openat(current, "next", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    if (current >= 0) {
        ::close(current);
    }
    writeFile(marker, 0);
    return root;
}

// Names and sizes as people's trees have them, made from a seed: names of 1 to 24
// characters (letters, digits, blanks, dashes, dots), extensions of 0 to 7 characters,
// sizes from empty to megabytes, most of them small.
class TVariedNames {
public:
    explicit TVariedNames(unsigned seed) : seed_(seed) {}

    std::string fileName(long index) {
        static const char* const kExtensions[] = {
            "",     ".c", ".h",  ".js", ".py",     ".txt",    ".json", ".html", ".jpg", ".png",
            ".mp3", ".o", ".so", ".gz", ".tar.gz", ".sqlite", ".docx", ".md",   ".xml", ".log"};
        return baseName() + "-" + std::to_string(index) +
               kExtensions[next() % (sizeof(kExtensions) / sizeof(kExtensions[0]))];
    }
    std::string folderName(long index) { return baseName() + "_" + std::to_string(index); }

    // Bytes of a file: half of them under 2 KB, a tenth over 100 KB, a few megabytes.
    off_t fileSize() {
        const unsigned roll = next() % 1000;
        if (roll < 50) {
            return 0;
        }
        const unsigned bits = roll < 550 ? 11 : roll < 900 ? 17 : roll < 990 ? 21 : 24;
        return static_cast<off_t>(next() % (1u << bits));
    }

private:
    unsigned next() {
        seed_ = seed_ * 1103515245 + 12345;
        return seed_ >> 8;
    }
    std::string baseName() {
        static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.";
        std::string name(1 + next() % 24, 'x');
        for (char& c : name) {
            c = kAlphabet[next() % (sizeof(kAlphabet) - 1)];
        }
        name.front() = kAlphabet[next() % 62]; // no leading blank, dash or dot
        return name;
    }
    unsigned seed_;
};

// A varied file: small ones are written (as a real tree's small files are), larger ones
// are sparse so that a tree of a million files fits on any disk.
inline void makeVariedFile(int folderFd, const std::string& name, off_t size) {
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
    static const std::string block(4096, 'v');
    if (size <= static_cast<off_t>(block.size())) {
        if (::write(fd, block.data(), static_cast<size_t>(size)) != size) {
            std::perror(name.c_str());
            std::exit(1);
        }
    } else if (::ftruncate(fd, size) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// Starts a generated tree at `root`; false when a complete one is there already.
inline bool beginTree(const std::string& root, const std::string& what) {
    if (::access((root + "/.complete").c_str(), F_OK) == 0) {
        return false;
    }
    std::fprintf(stderr, "generating %s (%s)...\n", root.c_str(), what.c_str());
    const std::string command = "rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0 || ::mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        std::exit(1);
    }
    return true;
}

// Creates, unless a complete one exists, one folder of `files` files with varied names and
// sizes (see TVariedNames); returns its root.
inline std::string ensureFlatTree(long files) {
    const std::string root = benchDir() + "/voluscope-flat-" + std::to_string(files);
    if (beginTree(root, std::to_string(files) + " files in one folder")) {
        TVariedNames names(77);
        const int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (long file = 0; file < files; ++file) {
            makeVariedFile(folder, names.fileName(file), names.fileSize());
        }
        ::close(folder);
        writeFile(root + "/.complete", 0);
    }
    return root;
}

// Creates, unless a complete one exists, `files` files with varied names and sizes in
// folders of varied width (1 to 80 files and 0 to 11 subfolders each) down to 12 levels;
// returns its root.
inline std::string ensureVariedTree(long files) {
    const std::string root = benchDir() + "/voluscope-varied-" + std::to_string(files);
    if (!beginTree(root, std::to_string(files) + " files of varied names, sizes and folders")) {
        return root;
    }
    TVariedNames names(99);
    unsigned seed = 31337;
    const auto roll = [&seed](unsigned range) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % range;
    };
    long made = 0;
    long folders = 0;
    // Depth first; a folder's subfolders are made once its files are. Folders are open on
    // the way down (O_PATH), so that names are never joined into paths.
    const std::function<void(int, int)> fill = [&](int here, int depth) {
        const long count = std::min<long>(1 + roll(80), files - made);
        for (long file = 0; file < count; ++file) {
            makeVariedFile(here, names.fileName(made++), names.fileSize());
        }
        // Wide near the top, narrower below, as most trees are.
        const unsigned subfolders = depth < 4 ? roll(12) : depth < 8 ? roll(4) : depth < 12 ? roll(2) : 0;
        for (unsigned i = 0; i < subfolders && made < files; ++i) {
            const std::string name = names.folderName(folders++);
            if (::mkdirat(here, name.c_str(), 0755) != 0) {
                std::perror(name.c_str());
                std::exit(1);
            }
            const int sub = ::openat(here, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            fill(sub, depth + 1);
            ::close(sub);
        }
    };
    const int top = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (made < files) {
        // Top folders until the files are all made (one, or a few where subtrees end early).
        const std::string name = names.folderName(folders++);
        ::mkdirat(top, name.c_str(), 0755);
        const int sub = ::openat(top, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        fill(sub, 1);
        ::close(sub);
    }
    ::close(top);
    writeFile(root + "/.complete", 0);
    return root;
}

inline double secondsOf(const std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Wall time of a shell command, its output discarded.
inline double timeCommand(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    const double seconds = secondsOf(std::chrono::steady_clock::now() - start);
    return status == 0 ? seconds : -1.0;
}

} // namespace voluscope::bench

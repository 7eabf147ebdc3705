// Fresh temporary folders for the tests and the benchmarks: made empty under the system's
// temporary folder, named after the program, and removed with all they hold when their record
// goes; TempDirTest runs a test case inside one.
#pragma once

#include <gtest/gtest.h>
#include <errno.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

// Makes a fresh empty folder and returns its path, "" when none could be made. The caller
// removes it; TempDir does that itself.
inline std::filesystem::path temp_dir_make() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    std::string pattern = (base / (std::string("sorva_") + program_invocation_short_name + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    const std::filesystem::path made = std::filesystem::canonical(pattern, ec); // as the current directory reads back
    return ec ? std::filesystem::path(pattern) : made;
}

// A folder of its own; `path` is empty when none could be made.
struct TempDir {
    std::filesystem::path path = temp_dir_make();

    TempDir() = default;
    ~TempDir() {
        if (path.empty()) return;
        std::error_code ec;
        // A case may have taken the folder's rights away to see a write fail.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Puts back, when the record goes, the directory that was current when it was made.
struct SavedCurrentDir {
    std::filesystem::path previous; // empty when it could not be read

    SavedCurrentDir() {
        std::error_code ec;
        previous = std::filesystem::current_path(ec);
    }
    ~SavedCurrentDir() {
        std::error_code ec;
        if (!previous.empty()) std::filesystem::current_path(previous, ec);
    }
    SavedCurrentDir(const SavedCurrentDir&) = delete;
    SavedCurrentDir& operator=(const SavedCurrentDir&) = delete;
};

// A folder of its own that is the current directory while the record lives; the directory that
// was current before comes back at the end, before the folder is removed.
struct TempWorkDir : TempDir, SavedCurrentDir {
    TempWorkDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::current_path(path, ec);
    }
};

// Everything written to a temporary stream (std::tmpfile), read from its start; the stream is
// closed. A null stream (none could be made) reads as "".
inline std::string temp_stream_text(FILE* stream) {
    if (!stream) return "";
    std::rewind(stream);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, stream)) > 0;) text.append(buf, n);
    std::fclose(stream);
    return text;
}

// A test case run in a fresh temporary folder, made the current directory (start-up writes
// "sorva_debug.txt" there).
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()) << "no temporary folder"; }
    // The debug log as written so far.
    std::string log_text() const {
        std::ifstream in(dir / "sorva_debug.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    TempWorkDir work;
    std::filesystem::path dir = work.path;
};

// The whole-file read against what the kernel can hand back: short reads, interrupted reads and
// an I/O error part way. The program is linked with read() wrapped, so each case scripts what the
// calls on the file return.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file.h"
#include "base/mem.h"

extern "C" ssize_t __real_read(int fd, void* buf, size_t count);

namespace {

// What the next read calls do, in order: a byte count (at most that many bytes are read) or an
// errno value as its negative. Calls past the script read normally.
std::vector<long> script;
size_t script_at = 0;

} // namespace

extern "C" ssize_t __wrap_read(int fd, void* buf, size_t count) {
    if (script_at >= script.size()) return __real_read(fd, buf, count);
    const long step = script[script_at++];
    if (step < 0) {
        errno = static_cast<int>(-step);
        return -1;
    }
    return __real_read(fd, buf, count < static_cast<size_t>(step) ? count : static_cast<size_t>(step));
}

namespace {

std::string write_temp(size_t size) {
    char name[] = "/tmp/sorva_file_read_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(write(fd, bytes.data(), size), static_cast<ssize_t>(size));
    close(fd);
    return name;
}

} // namespace

TEST(FileRead, WhatEachReadSequenceGives) {
    struct Case {
        const char* name;
        std::vector<long> reads;
        FileReadResult result;
    };
    const Case cases[] = {
        {"one read", {}, FILE_READ_OK},
        {"short reads", {3, 1, 5, 2}, FILE_READ_OK},
        {"interrupted", {-EINTR, 10, -EINTR}, FILE_READ_OK},
        {"error at the start", {-EIO}, FILE_READ_ERROR},
        {"error part way", {40, -EIO}, FILE_READ_ERROR},
        {"error after an interruption", {8, -EINTR, 8, -EIO}, FILE_READ_ERROR},
    };
    const std::string path = write_temp(100);
    const uint64_t live = mem_live_blocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = c.reads;
        script_at = 0;
        FileData f;
        const FileReadResult got = file_read_all(path.c_str(), &f);
        script.clear();
        EXPECT_EQ(got, c.result);
        if (c.result == FILE_READ_OK) {
            ASSERT_EQ(f.size, 100u);
            for (size_t i = 0; i < 100; i++) ASSERT_EQ(f.data[i], static_cast<uint8_t>(i * 7)) << i;
            file_data_free(&f);
        } else {
            EXPECT_EQ(f.data, nullptr);
            EXPECT_EQ(f.size, 0u);
            EXPECT_STREQ(file_read_reason(got), "cannot be read");
        }
        EXPECT_EQ(mem_live_blocks(), live); // the buffer of a failed read is given back
    }
    std::remove(path.c_str());
}

TEST(FileRead, AFileAboveTheAllocationLimitIsTooLarge) {
    const std::string path = write_temp(0);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(MEM_MAX_ALLOCATION) + 1), 0); // sparse
    FileData f;
    EXPECT_EQ(file_read_all(path.c_str(), &f), FILE_READ_TOO_LARGE);
    EXPECT_EQ(f.data, nullptr);
    EXPECT_STREQ(file_read_reason(FILE_READ_TOO_LARGE), "is too large to read");
    std::remove(path.c_str());
}

// A file that replaces its target only once it is complete: the bytes go to
// an unnamed file in the target's folder, which Commit names and renames
// over the target. A full disk, a file-size limit or a crash therefore never
// leaves a half-written file where a good one was, and a writer killed
// part-way leaves nothing. Where the file system has no unnamed files the
// temporary is named ".name.PID.xxxxxx"; the next save of the same file
// removes those whose writer is gone.
#pragma once

#include "quol_types.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace quol {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // abandons a file that was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the temporary file for `target` (a native path) with a stdio
    // write mode ("wb", "w", "w+b"). Fails where opening the target itself
    // would: a folder, a missing folder, a read-only file. A target that is
    // no regular file (a device, a pipe), or one in a folder that only lets
    // us write the file itself, is written in place; so is (at Commit) one
    // that a sticky folder does not let us replace.
    bool Open(const std::string& target, const char* mode);
    bool IsOpen() const { return m_stream != nullptr; }
    FILE* Stream() const { return m_stream; }

    // Flushes, syncs and closes the temporary file, then renames it over the
    // target (which keeps the old file's permissions). False when any step
    // failed; the target is untouched then and the temporary file gone.
    bool Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Abandon();

private:
    void dropTemp();

    FILE* m_stream = nullptr;
    std::string m_target;
    std::string m_temp;     // the temporary's name; empty while unnamed or writing in place
    bool m_unnamed = false; // the temporary has no name yet
};

// The first bytes of a file name, at most maxBytes, never half a UTF-8
// letter: file systems that store names as letters (FAT on a USB stick)
// refuse a name that is no UTF-8.
QUOL_API std::string NamePrefix(const std::string& name, std::size_t maxBytes);

// Writes `n` bytes as the whole new content of `target` through a ReplacingFile.
QUOL_API bool ReplaceFileContents(const std::string& target, const void* data, std::size_t n);

} // namespace quol

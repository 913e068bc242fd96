// Helpers of the image tests: the reporting switch, expected errors, private
// temp folders and whole-file reads.
#pragma once

#include "StringTable.h"
#include "quol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace imgtest {

struct ReportScope {
    explicit ReportScope(int on) : saved(TyxApplication::bReportErr) { SetReportErr(on); }
    ~ReportScope() { TyxApplication::bReportErr = saved; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;
    int saved;
};

// Runs `op` with reporting on and checks that it throws the string-table
// error `id` at `where`.
inline void ExpectError(int id, const char* where, const std::function<void()>& op)
{
    ReportScope on(1);
    try {
        op();
        ADD_FAILURE() << "expected error " << id << " at " << where << ", nothing was thrown";
    } catch (TyxException& e) {
        EXPECT_STREQ(e.GetMsgString(), quol::LoadResourceString(id)) << where;
        EXPECT_STREQ(e.GetWhere(), where);
    }
}

// Runs `op` with reporting on and checks the formatted message without location.
inline void ExpectFormatted(const std::string& message, const std::function<void()>& op)
{
    ReportScope on(1);
    try {
        op();
        ADD_FAILURE() << "expected \"" << message << "\", nothing was thrown";
    } catch (TyxException& e) {
        EXPECT_EQ(std::string(e.GetMsgString() ? e.GetMsgString() : "(null)"), message);
        EXPECT_EQ(e.GetWhere(), nullptr);
    }
}

// A fresh folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quol-image-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = buf.data();
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline unsigned U32At(const std::string& s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
           (static_cast<unsigned char>(s[at + 2]) << 16) | (static_cast<unsigned>(static_cast<unsigned char>(s[at + 3])) << 24);
}

// The block bytes behind an image handle.
inline const unsigned char* BlockBytes(void* handle) { return quol::MemData(handle); }

// What a shell command prints on standard output; with mustSucceed, "" when
// it ends with a non-zero status.
inline std::string CommandOutput(const std::string& command, bool mustSucceed)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (::pclose(p) != 0 && mustSucceed)
        out.clear();
    return out;
}

// A Python interpreter that has Pillow, or "" (the tests that need it skip).
inline const std::string& PythonWithPillow()
{
    static const std::string found = [] {
        for (const char* python : {"python3", "/usr/bin/python3"}) {
            const std::string cmd = std::string(python) + " -c 'import PIL.Image; print(\"ok\")' 2>/dev/null";
            if (CommandOutput(cmd, true) == "ok\n")
                return std::string(python);
        }
        return std::string();
    }();
    return found;
}

} // namespace imgtest

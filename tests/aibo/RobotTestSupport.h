// Helpers of the tests of the robot object and its recorder: temp folders,
// protocol files, caught exceptions and runs under the scripted user.
#pragma once

#include "ScriptedUser.h"
#include "TyxApplication.h"
#include "TyxException.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <utility>

namespace robot_test {

// A temp folder of its own for each test, so suites can run in parallel.
class TempFolder {
public:
    TempFolder() : m_dir(QDir::tempPath() + "/quol-robot-XXXXXX") {}
    std::string Path(const std::string& name = "") const { return m_dir.path().toStdString() + "/" + name; }

private:
    QTemporaryDir m_dir;
};

inline std::string FileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

inline bool WriteFile(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// A protocol file as the recorder writes it: header, then the entries.
inline std::string Protocol(int tolerance, const std::string& entries)
{
    return "// Tyx Protokolldatei zur Simulation von AIBO\r\nToleranz: " + std::to_string(tolerance) + "\r\n\r\n" +
           entries;
}

struct Caught {
    bool thrown = false;
    std::string msg;
    std::string where;
};

template <class F>
Caught Thrown(F f)
{
    Caught c;
    try {
        f();
    } catch (TyxException& e) {
        c.thrown = true;
        c.msg = e.GetMsgString() ? e.GetMsgString() : "";
        c.where = e.GetWhere() ? e.GetWhere() : "";
    }
    return c;
}

// Runs body as TyxMain with the given answers followed by closing the frame.
inline void RunWith(ScriptedUser& user, std::function<void(LessonApplication&)> body)
{
    user.CloseFrame();
    EXPECT_EQ(user.Run(std::move(body)), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

// Error reporting switched on or off for one test, restored afterwards.
class ReportErrors {
public:
    explicit ReportErrors(int on) : m_old(TyxApplication::bReportErr) { TyxApplication::bReportErr = on; }
    ~ReportErrors() { TyxApplication::bReportErr = m_old; }

private:
    int m_old;
};

// Stops a process (SIGSTOP) and returns once it is stopped: the signal is
// delivered asynchronously, and a process still running for a moment would
// answer a request sent right after. False when it did not stop within 5 s.
inline bool StopProcess(pid_t pid)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) S ...": the state follows the closing parenthesis.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A limit on the size of every file this process writes, as a full disk
// would set it, for one test; writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of the end of the process
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

} // namespace robot_test

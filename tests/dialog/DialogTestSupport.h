// Helpers of the list box and matrix dialog tests.
#pragma once

#include "ScriptedUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>

// A temp folder of its own for each test, so suites can run in parallel.
class TempFolder {
public:
    TempFolder() : m_dir(QDir::tempPath() + "/quol-dialog-XXXXXX") {}
    std::string Path(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }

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

template <class F>
std::pair<std::string, std::string> Thrown(F f)
{
    try {
        f();
    } catch (TyxException& e) {
        return {e.GetMsgString() ? e.GetMsgString() : "", e.GetWhere() ? e.GetWhere() : ""};
    }
    return {"", ""};
}

// Runs body as TyxMain with the given answers followed by closing the frame.
inline void RunWith(ScriptedUser& user, std::function<void(LessonApplication&)> body)
{
    user.CloseFrame();
    EXPECT_EQ(user.Run(std::move(body)), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

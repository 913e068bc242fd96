// Small helpers shared by the operator tests of this folder.
#pragma once

#include "quol.h"
#include "TyxWorkbench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace wbtest {

struct ReportScope {
    explicit ReportScope(int on) : saved(TyxApplication::bReportErr) { SetReportErr(on); }
    ~ReportScope() { TyxApplication::bReportErr = saved; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;
    int saved;
};

// QUOL_THREADS set to n for the object's life.
class ThreadCount {
public:
    explicit ThreadCount(const char* n)
    {
        const char* old = std::getenv("QUOL_THREADS");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("QUOL_THREADS", n, 1);
    }
    ~ThreadCount()
    {
        if (m_had)
            setenv("QUOL_THREADS", m_old.c_str(), 1);
        else
            unsetenv("QUOL_THREADS");
    }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

// An image from rows of values, top row first.
inline void Fill(TyxDIBitmap& img, std::initializer_list<std::initializer_list<int>> rows)
{
    const int h = static_cast<int>(rows.size());
    const int w = static_cast<int>(rows.begin()->size());
    img.ReAlloc(w, h);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (int v : row)
            img.SetPixel(x++, y, static_cast<BYTE>(v));
        ++y;
    }
}

// Pixels top row first.
inline std::vector<int> Pixels(TyxDIBitmap& img)
{
    std::vector<int> v;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            v.push_back(img.GetPixel(x, y));
    return v;
}

// Deterministic pseudo-random image.
inline void Random(TyxDIBitmap& img, int w, int h, unsigned seed)
{
    img.ReAlloc(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            img.SetPixel(x, y, static_cast<BYTE>(seed >> 24));
        }
}

// Runs call with reporting on and returns the caught exception's location
// and message as "where|message"; "no exception" when none was thrown.
inline std::string Caught(const std::function<void()>& call)
{
    ReportScope on(1);
    try {
        call();
    } catch (TyxException& e) {
        const char* w = e.GetWhere();
        const char* m = e.GetMsgString();
        return std::string(w ? w : "(null)") + "|" + (m ? m : "(null)");
    }
    return "no exception";
}

} // namespace wbtest

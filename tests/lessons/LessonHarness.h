// Helpers for running a lesson end to end: a private copy of the runtime
// folder (bin as the current directory, DATEN beside it) and what the frame
// shows.
#pragma once

#include "ScriptedUser.h"
#include "TyxDIBitmap.h"

#include <QTemporaryDir>
#include <QString>

#include <functional>

#include <string>
#include <vector>

// A fresh bin/ + DATEN/ pair (and the help file beside them) for one test;
// the current directory is bin/ while it lives.
class LessonSandbox {
public:
    LessonSandbox();
    ~LessonSandbox();
    LessonSandbox(const LessonSandbox&) = delete;
    LessonSandbox& operator=(const LessonSandbox&) = delete;

    bool Ok() const { return m_ok; }
    // Native path of a file in the sandbox's DATEN.
    std::string Daten(const std::string& name) const;
    // Replaces a data file with the given text (lines end CR LF as the library writes them).
    void WriteDaten(const std::string& name, const std::string& text) const;

private:
    QTemporaryDir m_root;
    QString m_previous;
    bool m_ok = false;
};

// Runs a check at the next wait of any kind (a pad stop or an open dialog),
// without answering it.
void Peek(ScriptedUser& user, const std::string& what, std::function<void()> check);

// Titles of the image windows in the frame, in the order they were opened.
std::vector<std::string> WindowTitles();

// Client widths of the image windows, in the same order.
std::vector<int> WindowWidths();

// Reads a BMP or ASC file through the library; an empty image when that fails.
void ReadImage(TyxDIBitmap& image, const std::string& path);

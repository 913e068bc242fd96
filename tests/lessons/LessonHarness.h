// Helpers for running a lesson end to end: a private copy of the runtime
// folder (bin as the current directory, DATEN beside it), answers for the
// list box and the matrix dialog, what the frame shows, and a screenshot.
#pragma once

#include "ScriptedUser.h"
#include "TyxDIBitmap.h"

#include <QTemporaryDir>
#include <QString>

#include <functional>

#include <string>
#include <vector>

// A fresh bin/ + DATEN/ pair for one test; the current directory is bin/
// while it lives.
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

// What a list box showed when it was answered.
struct ShownList {
    std::string caption;
    std::vector<std::string> lines; // CP1252
};

// Answers for the list box (control 1011 with the buttons OK 1, Abbrechen 2)
// and the matrix dialog (fields 1..9, OK 102, Abbrechen 103). Every list box
// answered is recorded in `shown`.
void ListOk(ScriptedUser& user, std::vector<ShownList>& shown);
void ListChoose(ScriptedUser& user, int line, std::vector<ShownList>& shown);
void ListCancel(ScriptedUser& user, std::vector<ShownList>& shown);
// Types the nine texts (row by row) when given, then OK; `proposed` receives
// the texts the dialog proposed.
void MatrixOk(ScriptedUser& user, std::vector<std::string> entries = {}, std::vector<std::string>* proposed = nullptr);
void MatrixCancel(ScriptedUser& user);

// Runs a check at the next wait of any kind (a pad stop or an open dialog),
// without answering it.
void Peek(ScriptedUser& user, const std::string& what, std::function<void()> check);

// Titles of the image windows in the frame, in the order they were opened.
std::vector<std::string> WindowTitles();

// Client widths of the image windows, in the same order.
std::vector<int> WindowWidths();

// Saves the frame with the control pad drawn at its place as PNG.
bool SaveScreenshot(const QString& path);

// Reads a BMP or ASC file through the library; an empty image when that fails.
void ReadImage(TyxDIBitmap& image, const std::string& path);

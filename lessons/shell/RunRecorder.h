// The record of a program run (--record DIR), for a student to hand in and a
// teacher to compare (quol-check): transcript.txt with every wait of the
// program (pad texts and questions, message boxes, list boxes, dialogs) and
// every answer in order, a PNG of each image window whose content changed
// since the last wait ("003-Ergebnis.png": wait 3, window "Ergebnis"), and
// under files/ a copy of every file of the data folder that the run wrote.
// manifest.txt lists every file the record wrote, so that the next record
// into the same folder removes exactly those.
#pragma once

#include "MessageLoop.h"
#include "ScriptedUser.h"

#include <csignal>
#include <cstdint>
#include <fstream>
#include <sys/types.h>
#include <map>
#include <set>
#include <string>
#include <vector>

class QObject;
class QString;
class QWidget;

namespace quol {

class RunRecorder {
public:
    RunRecorder();
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // Creates the folder (an earlier record in it is replaced; a folder with
    // anything else in it is refused and left as it is) and the transcript;
    // false with error set when it cannot.
    bool Open(const std::string& folder, const std::string& program, std::string& error);
    // Notes the files of the data folder seen from the current directory, so
    // that Finish copies those the run writes. Called once the program is in
    // the folder it works in.
    void NoteDatenFiles();

    // A wait of the program; a wait seen again before any answer is not
    // written twice. At a Poll point only a new pad text is written.
    void Wait(const ScriptedUser::WaitState& state);
    // An answer in the words of answer files.
    void Answer(const std::string& text);
    // For runs without answers: watches the waits and what the person does.
    void WatchPerson();
    // The person closed the frame (while watched): "close frame".
    void FrameClosed();
    // Copies the files the run wrote (those of the data folder, and the
    // files answers saved elsewhere) and closes the transcript.
    void Finish(int exitCode, const std::string& message, const std::vector<std::string>& saved = {});
    // Empty while every part of the record was written; else how many files
    // are missing and which (a full disk): such a record must not pass for a
    // whole one.
    std::string WriteError() const;

    // The transcript's last line for a run ended by a signal (the time
    // limit), written by EndFromSignal, which a signal handler may call.
    void PrepareEnd(int exitCode, const std::string& message);
    static void EndFromSignal();

    // A file name made of a window title: letters, digits and - ( ) kept,
    // every other run of characters one '_' (none at the ends), at most 60.
    static std::string SafeName(const std::string& utf8Title);

private:
    bool ClearEarlierRecord(const std::string& folder, std::string& error);
    void Note(const std::string& relative);
    void Close();
    bool MakeFolders(const QString& relativeFile);
    bool CopyIntoRecord(const QString& from, const QString& relative);
    void Line(const std::string& utf8);
    void Missing(const std::string& what);
    void Images(int wait);
    void Connect(QWidget* root);
    void PadClicked(int id);

    std::string m_folder;
    int m_fd = -1;          // the transcript
    int m_manifestFd = -1;
    off_t m_written = 0;    // the transcript's whole lines
    bool m_transcriptBroken = false;
    bool m_manifestBroken = false;
    bool m_createdFolder = false;
    std::vector<std::string> m_missing;
    int m_waits = 0;
    std::string m_lastWait;
    std::string m_padText; // the pad line last written
    bool m_answered = true;
    bool m_watching = false;
    bool m_ending = false;
    QObject* m_watcher = nullptr;
    UserWaitHook m_previousHook;
    std::map<std::uintptr_t, std::uint64_t> m_shown; // window handle -> content hash
    std::map<std::string, std::uint64_t> m_daten;    // data file -> content hash at the start
    std::string m_datenFolder;

    static int s_endFd;
    static char s_endLine[1024];
    static std::size_t s_endLength;
    static volatile std::sig_atomic_t s_writing;
};

// A text's line breaks kept visible as \n: a message is one line on standard
// error and in the record, whatever a box's text holds.
std::string OneLine(const std::string& text);

} // namespace quol

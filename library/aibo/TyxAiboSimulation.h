// Recording and replay of robot runs. While recording, every robot action is
// one line of a protocol file (*.pro) and every camera image a numbered BMP
// file beside it. While replaying, each action is compared with the next
// recorded line and the images are read back; the comparisons are listed in
// a result list box. A replay ends by a TyxException.
#pragma once

#include "quol_types.h"

#include "TyxListBox.h"

#include <fstream>
#include <string>

class TyxDIBitmap24;

class QUOL_API TyxAiboSimulation {
public:
    TyxAiboSimulation();
    ~TyxAiboSimulation();

    // Open file streams and the result list cannot be shared sensibly.
    TyxAiboSimulation(const TyxAiboSimulation&) = delete;
    TyxAiboSimulation& operator=(const TyxAiboSimulation&) = delete;

    // Starts recording into path (null or empty: the save dialog asks). False
    // when a recording runs already or the dialog is cancelled; a file that
    // cannot be created throws. The new protocol is made beside the old one
    // and replaces it only once its header is written.
    bool Record(const char* path, int tolerance);
    bool StopRecord();
    // Appends line and CR LF to the protocol. A line that cannot be written
    // (full disk) ends the recording with a message, the protocol closed at
    // its last complete line; still true, as the action itself goes on.
    bool WriteAction(const char* line);
    // Saves image as the next "image%03d.bmp" beside the protocol (000…999).
    // An image that cannot be written, and the 1001st, end the recording
    // like WriteAction, before their line: false.
    bool SaveImg(TyxDIBitmap24* image);

    // Starts a replay of path (missing file: the open dialog asks). startImage
    // >= 0 starts at that recorded image. mode 0: the list is shown after a
    // mismatch, 1: after every comparison, 2: no comparisons. A protocol
    // without its header throws and leaves the replay on, so that nothing
    // reaches the robot and the next comparison ends the replay.
    bool Simulation(const char* path, int startImage, int mode);
    void StopSimulation();
    // Loads the next recorded image; a missing file ends the replay (throws).
    bool GetImg(TyxDIBitmap24* image);
    // Compares the action performed now with the next recorded entry; may
    // throw at the end of the replay or when the user cancels the list.
    bool CompareAction(const char* line);

    bool GetProtoStatus() { return m_bProtoStatus; }
    bool GetSimuStatus() { return m_bSimuStatus; }
    int GetNumLoadedImg() { return m_nLoadedImg - 1; }
    int GetNumSavedImg() { return m_nSavedImg - 1; }
    int GetRoll() { return m_nRoll; }
    int GetPitch() { return m_nPitch; }
    int GetYaw() { return m_nYaw; }

    enum : int { kMaxImages = 1000, kMaxLine = 2047 };

    // Ends the replay by throwing TyxException(msg, where): later comparisons
    // succeed without reading, the replay stays on.
    [[noreturn]] void Finish(const char* msg, const char* where);
    // Whether the replay has ended by one of its exceptions.
    bool IsFinished() const { return m_bFinished; }

private:
    // The folder part of a path, up to and including its last separator.
    static std::string Directory(const std::string& path);
    // The next line of the replayed protocol without its line end; false at the end.
    bool ReadLine(std::string& line);
    bool AtEnd();
    // Creates the protocol beside nativePath, writes the header and puts the
    // file in place of nativePath; false (nothing replaced) on any failure.
    bool CreateProtocol(const std::string& nativePath, int tolerance);

    int m_nLoadedImg;
    std::string m_szSimuDir;
    bool m_bSimuStatus;
    TyxListBox m_list;
    std::string m_szProtoDir;
    int m_nSavedImg;
    bool m_bProtoStatus;
    std::ofstream m_protoOut;
    std::ifstream m_protoIn;
    int m_nRoll;
    int m_nPitch;
    int m_nYaw;
    int m_nEntry;
    int m_nTolerance;
    int m_nMode;
    bool m_bWaitForStart;
    bool m_bFinished;
    // The list box keeps its caption by pointer.
    std::string m_szCaption;
    // Reports 20014 for failedFile (unless empty) and ends the recording,
    // the protocol cut back to its last complete line.
    void EndRecording(const std::string& failedFile);

    // The protocol being written, as given, for the write-error message.
    std::string m_szProtoName;
    // Its native path and the bytes of its complete lines (-1: unknown).
    std::string m_szProtoPath;
    long long m_nProtoBytes;
};

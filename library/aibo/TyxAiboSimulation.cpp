#include "TyxAiboSimulation.h"

#include "AiboText.h"
#include "Paths.h"
#include "Platform.h"
#include "ReplacingFile.h"
#include "TyxDIBitmap24.h"
#include "TyxException.h"
#include "TyxApplication.h"
#include "TyxFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kHeaderLine = "// Tyx Protokolldatei zur Simulation von AIBO";

// The first white-space separated word of a line, or "".
std::string FirstWord(const std::string& line)
{
    std::istringstream words(line);
    std::string word;
    words >> word;
    return word;
}

bool IsToleratedAction(const std::string& word)
{
    return word == "MoveHead" || word == "Kick" || word == "Walk" || word == "Turn";
}

} // namespace

TyxAiboSimulation::TyxAiboSimulation()
    : m_nLoadedImg(-1), m_bSimuStatus(false), m_list("TyxListBox"), m_nSavedImg(-1), m_bProtoStatus(false),
      m_nRoll(0), m_nPitch(0), m_nYaw(0), m_nEntry(0), m_nTolerance(0), m_nMode(0), m_bWaitForStart(false),
      m_bFinished(false), m_nProtoBytes(-1)
{
}

TyxAiboSimulation::~TyxAiboSimulation()
{
    StopRecord();
    StopSimulation();
}

std::string TyxAiboSimulation::Directory(const std::string& path)
{
    // Programs write folders with backslashes; native paths have slashes.
    const std::size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

bool TyxAiboSimulation::Record(const char* path, int tolerance)
{
    if (m_bProtoStatus)
        return false;
    m_bProtoStatus = true;
    m_nSavedImg = 0;
    std::string name = path ? path : "";
    if (name.empty()) {
        TyxFile chooser;
        if (!chooser.GetFilenameInteractive(FT_PRO, 0) || !chooser.GetFilename()) {
            m_bProtoStatus = false;
            m_nSavedImg = -1;
            return false;
        }
        name = chooser.GetFilename();
    }
    m_szProtoDir = Directory(name);
    m_szProtoName = name;
    m_nProtoBytes = -1;
    if (!CreateProtocol(quol::NativePath(name.c_str()), tolerance)) {
        // Off again, so that a later Record can try another file.
        m_bProtoStatus = false;
        m_nSavedImg = -1;
        throw TyxException("Abbruch der Aufnahme!\n*Datei konnte nicht angelegt werden!*", "Abbruch");
    }
    return true;
}

bool TyxAiboSimulation::CreateProtocol(const std::string& given, int tolerance)
{
    // A link is replaced at the file it points to, so the link survives.
    std::string target = given;
    struct stat link;
    if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(given.c_str(), real))
            target = real;
    }
    // An old protocol the user may not write stays as it is.
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return false;
    // A name that cannot be looked up (a loop of links) is no new file:
    // renaming over it would replace the link.
    if (!exists && errno != ENOENT)
        return false;
    // A hidden name beside the target, so the rename stays on one file system.
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "." + quol::NamePrefix(name, 200) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    mode_t mode = 0;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    m_protoOut.clear();
    m_protoOut.open(temp, std::ios::binary | std::ios::trunc);
    // The header must be on disk before the old protocol is given up; the
    // lines of the run then follow in the same file under its real name.
    m_protoOut << kHeaderLine << "\r\n" << quol::Format("Toleranz: %d", tolerance) << "\r\n\r\n";
    m_protoOut.flush();
    if (!m_protoOut.good() || ::rename(temp.c_str(), target.c_str()) != 0) {
        m_protoOut.close();
        m_protoOut.clear();
        ::unlink(temp.c_str());
        return false;
    }
    m_szProtoPath = target;
    m_nProtoBytes = static_cast<long long>(m_protoOut.tellp());
    return true;
}

bool TyxAiboSimulation::StopRecord()
{
    if (!m_bProtoStatus)
        return false;
    m_protoOut.close();
    m_protoOut.clear();
    m_bProtoStatus = false;
    m_nSavedImg = -1;
    return true;
}

bool TyxAiboSimulation::WriteAction(const char* line)
{
    if (!m_protoOut.is_open())
        return false;
    if (line)
        m_protoOut << line;
    m_protoOut << "\r\n";
    // Each line goes out at once: a run that ends abruptly keeps its protocol.
    m_protoOut.flush();
    if (m_protoOut.good()) {
        m_nProtoBytes = static_cast<long long>(m_protoOut.tellp());
        return true;
    }
    // A full disk must never keep a command from the robot: the recording
    // ends at its last complete line and the action goes on unrecorded.
    EndRecording(m_szProtoName);
    return true;
}

void TyxAiboSimulation::EndRecording(const std::string& failedFile)
{
    if (!failedFile.empty())
        LibraryApplication().ErrorMsg(20014, failedFile.c_str());
    m_protoOut.close();
    m_protoOut.clear();
    // Whatever part of a line reached the disk goes again.
    if (m_nProtoBytes >= 0 && !m_szProtoPath.empty())
        ::truncate(m_szProtoPath.c_str(), static_cast<off_t>(m_nProtoBytes));
    m_bProtoStatus = false;
    m_nSavedImg = -1;
}

bool TyxAiboSimulation::SaveImg(TyxDIBitmap24* image)
{
    if (m_nSavedImg > kMaxImages - 1) {
        quol::ShowMessageBox(nullptr, "Es können nicht mehr als 999 Bilder aufgezeichnet werden!", "QuolError!",
                             quol::kBoxOk | quol::kBoxIconError);
        EndRecording("");
        return false;
    }
    if (!image || m_nSavedImg < 0)
        return false;
    const std::string name = m_szProtoDir + quol::Format("image%03d.bmp", m_nSavedImg);
    if (!image->WriteBmp(name.c_str())) {
        // The protocol stops before the image it could not keep, so that
        // its replay never asks for a file that is not there.
        ::unlink(quol::NativePath(name.c_str()).c_str());
        EndRecording(name);
        return false;
    }
    ++m_nSavedImg;
    return true;
}

bool TyxAiboSimulation::Simulation(const char* path, int startImage, int mode)
{
    if (m_bSimuStatus)
        return false;
    m_bSimuStatus = true;
    m_nLoadedImg = startImage >= 0 ? startImage : 0;
    m_nMode = mode >= 0 && mode <= 2 ? mode : 0;
    std::string name = path ? path : "";
    TyxFile probe;
    if (!probe.Exist(path)) {
        if (!probe.GetFilenameInteractive(FT_PRO, 1) || !probe.GetFilename()) {
            m_bSimuStatus = false;
            m_nLoadedImg = -1;
            return false;
        }
        name = probe.GetFilename();
    }
    m_szSimuDir = Directory(name);
    // Every replay starts with a fresh list, numbering and end state.
    m_list.DeleteItems();
    m_nEntry = 0;
    m_bFinished = false;
    m_bWaitForStart = false;
    m_nRoll = m_nPitch = m_nYaw = 0;
    m_list.AddItem("Nr.    Ist\tSoll\tBewertung");
    m_list.AddItem(" ");
    m_protoIn.close();
    m_protoIn.clear();
    // Only a file: a pipe would block the opening, a device never ends.
    const std::string native = quol::NativePath(name.c_str());
    if (quol::IsRegularFile(native))
        m_protoIn.open(native, std::ios::binary);

    bool toleranceFound = false;
    std::string line;
    for (;;) {
        if (!ReadLine(line)) {
            // A protocol without its header cannot be replayed. The replay
            // stays on, so that a program that goes on never drives the live
            // robot; at the end of the file the next comparison ends it.
            throw TyxException("Abbruch der Simulation!\n*Ende der Protokolldatei erreicht!*", "Abbruch");
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Toleranz:") {
            std::string value;
            words >> value;
            m_nTolerance = std::atoi(value.c_str());
            toleranceFound = true;
        }
        if (first != "//" && !first.empty() && toleranceFound)
            break;
    }

    if (startImage >= 0) {
        const std::string wanted = quol::Format("UpdateImage %d", startImage);
        std::streampos start = m_protoIn.tellg();
        while (ReadLine(line)) {
            if (line == wanted) {
                m_bWaitForStart = true;
                m_protoIn.clear();
                m_protoIn.seekg(start);
                break;
            }
            start = m_protoIn.tellg();
        }
    }
    return true;
}

void TyxAiboSimulation::StopSimulation()
{
    if (!m_bSimuStatus)
        return;
    m_protoIn.close();
    m_protoIn.clear();
    m_bSimuStatus = false;
    m_nLoadedImg = -1;
}

bool TyxAiboSimulation::ReadLine(std::string& line)
{
    if (!m_protoIn.is_open() || !std::getline(m_protoIn, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxLine)
        line.resize(kMaxLine);
    return true;
}

bool TyxAiboSimulation::AtEnd()
{
    return !m_protoIn.is_open() || m_protoIn.peek() == std::ifstream::traits_type::eof();
}

void TyxAiboSimulation::Finish(const char* msg, const char* where)
{
    m_bFinished = true;
    throw TyxException(msg, where);
}

bool TyxAiboSimulation::GetImg(TyxDIBitmap24* image)
{
    const std::string file = quol::Format("image%03d.bmp", m_nLoadedImg);
    const std::string name = m_szSimuDir + file;
    TyxFile probe;
    if (!probe.Exist(name.c_str()))
        Finish(quol::Format("Abbruch der Simulation!\n*Bild %s existiert nicht im angegebenen Pfad!*", file.c_str())
                   .c_str(),
               "Abbruch");
    if (!image || !image->ReadBmp(name.c_str()))
        return false;
    ++m_nLoadedImg;
    return true;
}

bool TyxAiboSimulation::CompareAction(const char* actionLine)
{
    if (m_bFinished || m_nMode == 2)
        return true;
    const std::string line = actionLine ? actionLine : "";
    if (m_bWaitForStart) {
        if (line != quol::Format("UpdateImage %d", m_nLoadedImg - 1))
            return true;
        m_bWaitForStart = false;
    }

    // The next recorded entry; comments and empty lines are passed over.
    std::string entry;
    std::string entryWord;
    do {
        if (AtEnd())
            Finish("Abbruch der Simulation!\n*Keine weiteren Einträge in der Protokolldatei!*", "Abbruch");
        if (!ReadLine(entry))
            Finish("Abbruch der Simulation!\n*Keine weiteren Einträge in der Protokolldatei!*", "Abbruch");
        entryWord = FirstWord(entry);
    } while (entryWord == "//" || entryWord.empty());
    if (entryWord == "Disconnect" || entryWord == "ShutDown")
        Finish("Ende der Simulation erreicht!", "Disconnect/ShutDown");

    std::istringstream actual(line);
    std::istringstream target(entry);
    std::string actionWord;
    actual >> actionWord;
    target >> entryWord;
    bool result = actionWord == entryWord;
    if (result) {
        const int tol = IsToleratedAction(actionWord) ? m_nTolerance : 0;
        const bool moveHead = actionWord == "MoveHead";
        int current = 0;
        bool tokenTaken = true;
        std::string word;
        for (int i = 0; tokenTaken && target >> word; ++i) {
            const int wanted = std::atoi(word.c_str());
            std::string token;
            tokenTaken = static_cast<bool>(actual >> token);
            if (tokenTaken)
                current = std::atoi(token.c_str());
            // In 64 bits: a tolerance near the end of int must not wrap the bounds.
            if (current > static_cast<long long>(wanted) + tol || current < static_cast<long long>(wanted) - tol)
                result = false;
            if (moveHead) {
                if (i == 0)
                    m_nPitch = current;
                else if (i == 1)
                    m_nYaw = current;
                else if (i == 2)
                    m_nRoll = current;
                else
                    result = false;
            }
        }
    }

    const std::string listLine =
        quol::Format("%03d.  %s\t%s\t%s", m_nEntry, line.c_str(), entry.c_str(), result ? "RIGHT" : "ERROR");
    if (m_nEntry == 0)
        m_list.AddItem(listLine.c_str());
    else
        m_list.AddItem(listLine.c_str(), 3);
    ++m_nEntry;

    if (m_nMode == 1 || !result) {
        m_szCaption = quol::Format("Protokollvergleich - Akzeptierte Parameterabweichung: +/- %d", m_nTolerance);
        if (m_list.ShowList(m_szCaption.c_str()) == 0)
            Finish("Abbruch der Simulation!\n*Simulation nicht vollständig durchgeführt*", "Abbruch");
    }
    return result;
}

#include "TyxAiboSimulation.h"

#include "AiboText.h"
#include "Paths.h"
#include "Platform.h"
#include "TyxDIBitmap24.h"
#include "TyxException.h"
#include "TyxFile.h"

#include <cstdlib>
#include <sstream>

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
      m_bFinished(false)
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
    m_protoOut.open(quol::NativePath(name.c_str()), std::ios::binary | std::ios::trunc);
    if (!m_protoOut.is_open()) {
        // Off again, so that a later Record can try another file.
        m_bProtoStatus = false;
        m_nSavedImg = -1;
        throw TyxException("Abbruch der Aufnahme!\n*Datei konnte nicht angelegt werden!*", "Abbruch");
    }
    WriteAction(kHeaderLine);
    WriteAction(quol::Format("Toleranz: %d", tolerance).c_str());
    WriteAction("");
    return true;
}

bool TyxAiboSimulation::StopRecord()
{
    if (!m_bProtoStatus)
        return false;
    m_protoOut.close();
    m_bProtoStatus = false;
    m_nSavedImg = -1;
    return true;
}

bool TyxAiboSimulation::WriteAction(const char* line)
{
    if (line)
        m_protoOut << line;
    m_protoOut << "\r\n";
    // Each line goes out at once: a run that ends abruptly keeps its protocol.
    m_protoOut.flush();
    return true;
}

bool TyxAiboSimulation::SaveImg(TyxDIBitmap24* image)
{
    if (m_nSavedImg > kMaxImages - 1) {
        quol::ShowMessageBox(nullptr, "Es können nicht mehr als 999 Bilder aufgezeichnet werden!", "QuolError!",
                             quol::kBoxOk | quol::kBoxIconError);
        return false;
    }
    if (!image || m_nSavedImg < 0)
        return false;
    const std::string name = m_szProtoDir + quol::Format("image%03d.bmp", m_nSavedImg);
    if (!image->WriteBmp(name.c_str()))
        return false;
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
    m_protoIn.open(quol::NativePath(name.c_str()), std::ios::binary);

    bool toleranceFound = false;
    std::string line;
    for (;;) {
        if (!ReadLine(line)) {
            // A protocol without its header cannot be replayed: off again.
            StopSimulation();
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
        throw TyxException(
            quol::Format("Abbruch der Simulation!\n*Bild %s existiert nicht im angegebenen Pfad!*", file.c_str())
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

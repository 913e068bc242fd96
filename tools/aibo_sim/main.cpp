// aibo_sim: a stand-in for the AIBO robot dog. It listens on the robot's two
// ports (text commands 21002, telemetry 21001) of one IPv4 address, answers
// like the robot does and shows what it receives. Fault modes make it
// misbehave on purpose, for tests and for teaching.
#include "SimRobot.h"
#include "ViewLink.h"
#include "WorldWindow.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <vector>

using aibo_sim::SimRobot;
using Clock = SimRobot::Clock;

namespace {

constexpr int kTextPort = 21002;
constexpr int kTelemetryPort = 21001;
constexpr int kPacketBytes = 31700;

// What the program does wrong on purpose. One run has one fault; the number after the colon in
// --fault lands in Options::faultArg, and its meaning depends on the fault.
enum class Fault {
    None,
    Refuse,
    CloseOnAccept,
    GreetingName,
    GreetingVersion,
    GreetingLevel,
    Version250,
    Silent,
    BadEcho,
    Value70000,
    ImageEmpty,
    ImageTooLong,
    ImageNegative,
    ImageShort,
    ImageCut,
    ImageSilent,
    Trickle,
    Junk,
    Flood,
    Drip,
    ValueJunk,
    StopReading,
    ImageEmptySlow,
    ImageSlow,
};

struct FaultName {
    const char* name;
    Fault fault;
    const char* help;
};

// ParseOptions looks names up here and Usage prints the same table, so a new fault needs its line
// here to be selectable and is then listed in the help as well.
const FaultName kFaults[] = {
    {"refuse", Fault::Refuse, "nimmt keine Verbindung an (Ports nicht offen)"},
    {"close-on-accept", Fault::CloseOnAccept, "schliesst jede Verbindung gleich nach dem Annehmen"},
    {"greeting-name", Fault::GreetingName, "Begruessung: Byte K (0..7, Vorgabe 0) von \"AiboPet\\0\" falsch (greeting-name:K)"},
    {"greeting-version", Fault::GreetingVersion, "Begruessung: Byte 8 ist 3 statt 2"},
    {"greeting-level", Fault::GreetingLevel, "Begruessung: Byte 9 ist 50 statt 51"},
    {"version-250", Fault::Version250, "AP_Version ist 250"},
    {"silent", Fault::Silent, "liest alles und antwortet nie"},
    {"bad-echo", Fault::BadEcho, "Echo beginnt nicht mit der Anfrage (ausser bei AP_Version)"},
    {"value-70000", Fault::Value70000, "jeder Wert ist \"70000\" (ausser AP_Version)"},
    {"image-empty", Fault::ImageEmpty, "Bildlaenge 0; image-empty:N nur fuer die ersten N Bilder je Verbindung"},
    {"image-too-long", Fault::ImageTooLong, "Bildlaenge 40000, dann das Paket mit 31700 Bytes"},
    {"image-negative", Fault::ImageNegative, "Bildlaenge -1, dann das Paket"},
    {"image-short", Fault::ImageShort, "Bildlaenge 1000 und nur 1000 Bytes"},
    {"image-cut", Fault::ImageCut, "Verbindung bricht mitten im Bild ab"},
    {"image-silent", Fault::ImageSilent, "begruesst, beantwortet aber keine Bildanfrage (stumme Kamera)"},
    {"trickle", Fault::Trickle, "Werte und Telemetrie-Antworten Byte fuer Byte, --trickle-ms auseinander"},
    {"junk", Fault::Junk, "sendet gleich nach dem Verbinden Unsinn auf dem Befehlskanal"},
    {"flood", Fault::Flood, "auf eine Abfrage (ausser AP_Version) das Echo, dann Ziffern ohne Ende, so schnell wie gelesen wird"},
    {"drip", Fault::Drip, "auf eine Abfrage (ausser AP_Version) das Echo, dann ohne Ende eine Ziffer je --trickle-ms"},
    {"value-junk", Fault::ValueJunk, "auf eine Abfrage (ausser AP_Version) das Echo, dann Unsinn ohne Null-Byte und ohne Ende"},
    {"stop-reading", Fault::StopReading, "liest ab dem ersten PLAY:ACTION-Befehl den Befehlskanal nicht mehr; stop-reading:MS nur MS lang"},
    {"image-empty-slow", Fault::ImageEmptySlow, "Bildlaenge 0, jede Antwort erst nach 950 ms; image-empty-slow:MS nach MS"},
    {"image-slow", Fault::ImageSlow, "Bilder in Stuecken von 1000 Bytes, 50 ms auseinander; image-slow:MS MS auseinander"},
};

struct Options {
    std::string address = "127.0.0.1";
    Fault fault = Fault::None;
    // -1 means that no number was given; a fault that takes one then uses its own default.
    int faultArg = -1;
    int busyMs = 400;
    int trickleMs = 900;
    int readyFd = -1;
    bool exitWithParent = false;
    bool view = false;
    std::vector<std::pair<std::string, int>> sets;
};

// The one variable the signal handler touches, hence the type. The console's quit sets it too;
// Serve looks at it before each wait.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Command texts come from the network: show them with unprintable bytes escaped.
std::string Printable(const std::string& s)
{
    std::string out;
    // Read as unsigned, or a byte above 0x7F could be negative and print as more than two hex
    // digits. A newline becomes \x0A.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void Usage()
{
    std::printf("Aufruf: aibo_sim [--address A.B.C.D] [--fault NAME[:N]] [--busy-ms N] [--trickle-ms N]\n"
                "                 [--set NAME=WERT] ... [--ready-fd N] [--view]\n"
                "  --address     IPv4-Adresse, auf der die Ports 21001 und 21002 offen sind (Vorgabe 127.0.0.1)\n"
                "  --busy-ms     so lange meldet \"Wait\" nach einem Bewegungsbefehl 1 (Vorgabe 400)\n"
                "  --trickle-ms  Abstand der Bytes in den Fehlerbildern trickle und drip (Vorgabe 900)\n"
                "  --set         Anfangswert einer Variablen, z.B. --set Batt_Rest=20\n"
                "  --ready-fd    schreibt \"1\" in diesen Dateideskriptor, sobald die Ports offen sind\n"
                "  --exit-with-parent  endet mit dem Programm, das den AIBO-Ersatz gestartet hat\n"
                "  --view        zeigt Raum, Roboter und Kamerabild in einem Fenster neben der Konsole\n"
                "Fehlerbilder (--fault):\n");
    for (const FaultName& f : kFaults)
        std::printf("  %-17s %s\n", f.name, f.help);
    std::printf("Rueckgabewert: 0 nach Strg-C, 1 bei falschen Optionen, 2 wenn die Adresse oder die Ports\n"
                "nicht zu nutzen sind.\n");
}

bool ParseOptions(int argc, char** argv, Options& opt)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the word after the option and moves i past it. Because of the && below it runs
        // only for the option that matches; with no word left the chain falls through to the last
        // else and parsing fails.
        auto next = [&](const char*& value) {
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        const char* value = nullptr;
        if (a == "--help" || a == "-h") {
            Usage();
            std::exit(0);
        } else if (a == "--address" && next(value)) {
            opt.address = value;
        } else if (a == "--busy-ms" && next(value)) {
            opt.busyMs = std::atoi(value);
        } else if (a == "--trickle-ms" && next(value)) {
            opt.trickleMs = std::atoi(value);
        } else if (a == "--ready-fd" && next(value)) {
            opt.readyFd = std::atoi(value);
        } else if (a == "--exit-with-parent") {
            opt.exitWithParent = true;
        } else if (a == "--view") {
            opt.view = true;
        } else if (a == "--set" && next(value)) {
            std::string s = value;
            // The name must not be empty. Batt_Rest=20 has eq 9 and becomes the pair Batt_Rest,
            // 20. The robot does not exist yet, so the pairs wait for Server::Run.
            std::size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0)
                return false;
            opt.sets.emplace_back(s.substr(0, eq), std::atoi(s.c_str() + eq + 1));
        } else if (a == "--fault" && next(value)) {
            std::string s = value;
            std::size_t colon = s.find(':');
            // Without a colon find gives npos and substr takes the whole text. image-empty:3
            // splits into image-empty and 3.
            std::string name = s.substr(0, colon);
            bool found = false;
            for (const FaultName& f : kFaults)
                if (name == f.name) {
                    opt.fault = f.fault;
                    found = true;
                }
            if (!found)
                return false;
            if (colon != std::string::npos)
                opt.faultArg = std::atoi(s.c_str() + colon + 1);
        } else {
            return false;
        }
    }
    return opt.busyMs >= 0 && opt.trickleMs >= 0;
}

// A stretch of queued output. Fast ones go out as the socket takes them; slow ones are cut into
// pieces, and Connection::due says when the next piece may leave.
struct Chunk {
    std::string data;
    bool slow; // sent piece bytes at a time, intervalMs apart (from the connection's due time)
    std::size_t piece = 1;
    int intervalMs = 0;
};

// One accepted socket with its half-read command and its unsent answers. An fd of -1 marks it as
// closed; the entry stays in the list until the round in Serve is over.
struct Connection {
    int fd = -1;
    int port = 0;
    int id = 0;
    std::string in;
    std::deque<Chunk> out;
    Clock::time_point due;
    bool closeWhenSent = false;
    int images = 0;
    // flood/drip/value-junk: the value text of the last request never ends.
    bool endless = false;
    // stop-reading: nothing is read until readAgain (for ever without it).
    bool deaf = false;
    bool deafForEver = false;
    Clock::time_point readAgain;
};

// Everything here runs on the one thread that calls Run, so the members need no lock. The options
// are held by reference and must outlive the server. A null m_view means no window, and each use
// tests for that.
class Server {
public:
    Server(const Options& opt) : m_opt(opt), m_robot(opt.busyMs) {}
    int Run();
    void SetView(aibo_sim::ViewLink* view) { m_view = view; }

private:
    bool Listen(in_addr addr, int port, int& fd);
    void Accept(int listenFd, int port);
    void Read(Connection& c);
    void TextCommand(Connection& c, const std::string& text);
    void TelemetryRequest(Connection& c, unsigned char code);
    void Queue(Connection& c, std::string data, bool slow);
    // data in pieces of piece bytes intervalMs apart, the first after delayMs.
    void QueuePaced(Connection& c, std::string data, std::size_t piece, int intervalMs, int delayMs);
    void Flush(Connection& c, Clock::time_point now);
    void Close(Connection& c, const char* why);
    void ConsoleLine(const std::string& line);
    bool OpenPorts(in_addr addr, int& textFd, int& telemetryFd);
    long PollSet(Clock::time_point now, int telemetryFd, int textFd, std::vector<pollfd>& fds,
                 std::vector<Connection*>& owners);
    void ReadConsole();
    void Serve(int telemetryFd, int textFd, const sigset_t& waitMask);

    const Options& m_opt;
    SimRobot m_robot;
    // A list, because PollSet hands out pointers to its elements and Accept may append during the
    // same round; a vector could move them.
    std::list<Connection> m_conns;
    int m_nextId = 1;
    bool m_consoleOpen = true;
    std::string m_consoleIn;
    aibo_sim::ViewLink* m_view = nullptr;
};

bool Server::Listen(in_addr addr, int port, int& fd)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Lets a restarted program take the port although old connections still linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<unsigned short>(port));
    sa.sin_addr = addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || ::listen(fd, 8) < 0) {
        Log("Port %d auf %s laesst sich nicht oeffnen: %s", port, m_opt.address.c_str(), std::strerror(errno));
        ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

void Server::Accept(int listenFd, int port)
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The new socket is non-blocking, as one slow reader would otherwise hold up the single thread
    // in send.
    int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    char who[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, who, sizeof who);
    int id = m_nextId++;
    Log("[%d] Verbindung von %s:%d auf Port %d", id, who, ntohs(peer.sin_port), port);
    if (m_opt.fault == Fault::CloseOnAccept) {
        ::close(fd);
        Log("[%d] gleich wieder geschlossen (Fehlerbild close-on-accept)", id);
        return;
    }
    // Without this the kernel may gather small writes, and the bytes sent one by one in trickle
    // and drip could arrive in lumps.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Connection& c = m_conns.emplace_back();
    c.fd = fd;
    c.port = port;
    c.id = id;
    // The explicit length keeps the zero bytes inside the text, where a plain C string would end
    // at the first one.
    if (m_opt.fault == Fault::Junk && port == kTextPort)
        Queue(c, std::string("Willkommen\0\xFF\x01junk\0PRINT:%d:AP_Version\0", 37), false);
}

// Nothing is sent here; Flush does that at the end of the round. Fast data joins a fast chunk at
// the end of the queue, so an echo and its value can leave in one send. The connection may be
// closed on return, so callers in a loop have to look at fd.
void Server::Queue(Connection& c, std::string data, bool slow)
{
    // A program that asks and never reads must not make the stand-in grow without bound.
    std::size_t queued = data.size();
    for (const Chunk& chunk : c.out)
        queued += chunk.data.size();
    if (queued > 8u << 20) {
        Close(c, "das Programm liest die Antworten nicht");
        return;
    }
    if (!c.out.empty() && !c.out.back().slow && !slow)
        c.out.back().data += data;
    else
        c.out.push_back({std::move(data), slow, 1, m_opt.trickleMs});
}

// With an empty queue the first piece waits for delayMs, which is stored as due; after that Flush
// moves due on by intervalMs per piece.
void Server::QueuePaced(Connection& c, std::string data, std::size_t piece, int intervalMs, int delayMs)
{
    if (c.out.empty())
        c.due = Clock::now() + std::chrono::milliseconds(delayMs);
    c.out.push_back({std::move(data), true, piece, intervalMs});
}

// Sends what is due and what the socket takes, and leaves the rest queued for the next round. now
// stays the same for the whole call, so a slow chunk with an interval above 0 gives up one piece
// per call.
void Server::Flush(Connection& c, Clock::time_point now)
{
    // An endless value text is refilled as it goes out, a megabyte per turn
    // at most, so that the stand-in still reads what the program sends.
    int refills = 0;
    auto refill = [&] {
        if (!c.endless || !c.out.empty() || refills++ >= 16)
            return false;
        const char filler = m_opt.fault == Fault::ValueJunk ? 'x' : '7';
        // drip gets a single slow byte, so each digit waits for its due time; flood and value-junk
        // get fast blocks of 64 KiB, of which sixteen make the megabyte.
        c.out.push_back({m_opt.fault == Fault::Drip ? std::string(1, filler) : std::string(64 * 1024, filler),
                         m_opt.fault == Fault::Drip, 1, m_opt.trickleMs});
        return true;
    };
    while ((!c.out.empty() || refill()) && c.fd >= 0) {
        Chunk& chunk = c.out.front();
        if (chunk.data.empty()) {
            c.out.pop_front();
            continue;
        }
        std::size_t want = chunk.data.size();
        if (chunk.slow) {
            if (now < c.due)
                return;
            want = std::min(want, chunk.piece);
        }
        ssize_t n = ::send(c.fd, chunk.data.data(), want, MSG_NOSIGNAL);
        // A full socket is not an error: the rest stays in the queue, and for a fast chunk PollSet
        // then asks for POLLOUT.
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            Close(c, "Senden fehlgeschlagen");
            return;
        }
        chunk.data.erase(0, static_cast<std::size_t>(n));
        if (chunk.slow)
            c.due = now + std::chrono::milliseconds(chunk.intervalMs);
    }
    // Closing waits until the half picture has been handed to the socket, so that the break comes
    // in the middle of the picture and not before it.
    if (c.out.empty() && c.closeWhenSent)
        Close(c, "absichtlich abgebrochen (Fehlerbild image-cut)");
}

// May be called twice; the second call does nothing. The entry is not erased here, because callers
// still hold references to it; Serve removes it later.
void Server::Close(Connection& c, const char* why)
{
    if (c.fd < 0)
        return;
    ::close(c.fd);
    c.fd = -1;
    Log("[%d] Verbindung beendet: %s", c.id, why);
}

// One recv of up to 4096 bytes per round. What is left makes the next poll report the socket
// again, so a busy connection cannot starve the others.
void Server::Read(Connection& c)
{
    char buf[4096];
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) {
        Close(c, "vom Programm geschlossen");
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            Close(c, std::strerror(errno));
        return;
    }
    if (c.port == kTelemetryPort) {
        for (ssize_t i = 0; i < n && c.fd >= 0; ++i)
            TelemetryRequest(c, static_cast<unsigned char>(buf[i]));
        return;
    }
    c.in.append(buf, static_cast<std::size_t>(n));
    std::size_t zero;
    // Commands end with a zero byte and may arrive split or several at once. From
    // PRINT:%d:Batt_Rest, zero, PLAY the first is answered and PLAY stays in c.in for the next
    // read. An answer can close the connection, so fd is tested each time.
    while (c.fd >= 0 && (zero = c.in.find('\0')) != std::string::npos) {
        std::string text = c.in.substr(0, zero);
        c.in.erase(0, zero + 1);
        TextCommand(c, text);
    }
    // A text without its zero byte cannot grow without bound.
    if (c.in.size() > 4096) {
        Log("[%d] Befehl ohne Null-Byte nach 4096 Zeichen verworfen", c.id);
        c.in.clear();
    }
}

// A text starting with PRINT: asks for a value and is normally answered; any other text goes to
// the robot as a command, is logged and gets no answer.
void Server::TextCommand(Connection& c, const std::string& text)
{
    const Clock::time_point now = Clock::now();
    if (text.compare(0, 6, "PRINT:") != 0) {
        bool known = m_robot.Command(text, now);
        Log("[%d] Befehl: %s%s", c.id, Printable(text).c_str(), known ? "" : "  (unbekannt, ignoriert)");
        if (m_view)
            m_view->Changed(m_robot, aibo_sim::ViewEvent{aibo_sim::ViewEvent::Command, Printable(text), known,
                                                         std::chrono::system_clock::now(), m_robot.CurrentPose()});
        // Commands already read are still carried out, as the silence works through PollSet, which
        // stops asking for input. A second action among them does not restart the time, because
        // c.deaf is set by then.
        if (m_opt.fault == Fault::StopReading && text.compare(0, 12, "PLAY:ACTION:") == 0 && !c.deaf) {
            c.deaf = true;
            c.deafForEver = m_opt.faultArg < 0;
            c.readAgain = now + std::chrono::milliseconds(m_opt.faultArg < 0 ? 0 : m_opt.faultArg);
            if (c.deafForEver)
                Log("[%d] liest den Befehlskanal nicht mehr (Fehlerbild stop-reading)", c.id);
            else
                Log("[%d] liest den Befehlskanal %d ms lang nicht (Fehlerbild stop-reading)", c.id, m_opt.faultArg);
        }
        return;
    }
    // PRINT:<format>:<name>
    std::size_t colon = text.find(':', 6);
    // The search above starts behind PRINT:, so it finds the colon after the format. In
    // PRINT:%d:Batt_Rest that is at 8 and the name starts at 9; without it the name is empty.
    std::string name = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    int value = 0;
    bool known = m_robot.Value(name, now, value);
    // Several faults spare AP_Version, so a program that checks the version on connecting gets
    // past that and meets the fault later.
    bool versionAsked = name == "AP_Version";
    std::string echo = text;
    std::string valueText = std::to_string(value);
    // One character short: PRINT:%d:Batt_Rest comes back as PRINT:%d:Batt_Res.
    if (m_opt.fault == Fault::BadEcho && !versionAsked && !echo.empty())
        echo.pop_back();
    if (m_opt.fault == Fault::Value70000 && !versionAsked)
        valueText = "70000";
    if (m_opt.fault == Fault::Silent) {
        Log("[%d] Abfrage: %s  (keine Antwort, Fehlerbild silent)", c.id, Printable(text).c_str());
        return;
    }
    // An endless value has no closing zero byte, so a further answer could not be told from it.
    // Even AP_Version gets none now, while commands are still carried out.
    if (c.endless) {
        Log("[%d] Abfrage: %s  (keine Antwort, die vorige endet nie)", c.id, Printable(text).c_str());
        return;
    }
    if ((m_opt.fault == Fault::Flood || m_opt.fault == Fault::Drip || m_opt.fault == Fault::ValueJunk) &&
        !versionAsked) {
        Log("[%d] Abfrage: %s -> Echo, dann %s ohne Ende (Fehlerbild %s)", c.id, Printable(text).c_str(),
            m_opt.fault == Fault::ValueJunk ? "Unsinn" : "Ziffern",
            m_opt.fault == Fault::Flood ? "flood" : m_opt.fault == Fault::Drip ? "drip" : "value-junk");
        // value-junk: a digit, then letters, so that a value read without its
        // zero byte would pass for a number.
        Queue(c, echo + '\0' + (m_opt.fault == Fault::ValueJunk ? "1" : ""), false);
        c.endless = true;
        return;
    }
    Log("[%d] Abfrage: %s -> %s%s", c.id, Printable(text).c_str(), valueText.c_str(),
        known ? "" : "  (unbekannte Variable)");
    // With Batt_Rest at 20 the program gets the echo, a zero byte, the digits 20 and another zero
    // byte. In trickle the echo leaves whole, and the value's three bytes, its zero included, come
    // one by one.
    Queue(c, echo + '\0', false);
    Queue(c, valueText + '\0', m_opt.fault == Fault::Trickle);
}

void Server::TelemetryRequest(Connection& c, unsigned char code)
{
    const bool slow = m_opt.fault == Fault::Trickle;
    if (m_opt.fault == Fault::Silent) {
        Log("[%d] Telemetrie 0x%02X  (keine Antwort, Fehlerbild silent)", c.id, code);
        return;
    }
    if (code == 0x20) {
        // Twelve bytes: seven letters and a zero, then 2 at index 8, 51 at index 9 and two zeros.
        // The length is given because the text holds zeros.
        std::string greeting("AiboPet\0\x02\x33\0\0", 12);
        if (m_opt.fault == Fault::GreetingName) {
            // Flipping bit 0x20 changes the case of a letter: K = 0 turns A into a. K = 7 turns
            // the closing zero into a space. A K outside 0 to 7 counts as 0.
            int k = m_opt.faultArg >= 0 && m_opt.faultArg < 8 ? m_opt.faultArg : 0;
            greeting[k] = static_cast<char>(greeting[k] ^ 0x20);
        } else if (m_opt.fault == Fault::GreetingVersion) {
            greeting[8] = 3;
        } else if (m_opt.fault == Fault::GreetingLevel) {
            greeting[9] = 50;
        }
        Log("[%d] Telemetrie: Begruessung", c.id);
        Queue(c, greeting, slow);
        return;
    }
    if (code != 0x24) {
        Log("[%d] Telemetrie: unbekannte Anfrage 0x%02X, ignoriert", c.id, code);
        return;
    }
    // The length as four bytes, lowest first, whatever the machine's own order. 31700 is 0x7BD4
    // and goes out as D4 7B 00 00; -1 becomes four times FF.
    auto word = [](std::int32_t n) {
        std::uint32_t u = static_cast<std::uint32_t>(n);
        char b[4] = {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
        return std::string(b, 4);
    };
    ++c.images;
    if (m_opt.fault == Fault::ImageSilent) {
        Log("[%d] Telemetrie: Bild %d  (keine Antwort, Fehlerbild image-silent)", c.id, c.images);
        return;
    }
    // With N = 2, requests 1 and 2 get length 0 and the third a picture; without N, or with 0,
    // each request gets length 0. The count is kept per connection and includes the empty answers.
    if (m_opt.fault == Fault::ImageEmpty && (m_opt.faultArg <= 0 || c.images <= m_opt.faultArg)) {
        Log("[%d] Telemetrie: Bild %d, keines bereit (Laenge 0)", c.id, c.images);
        Queue(c, word(0), slow);
        return;
    }
    if (m_opt.fault == Fault::ImageEmptySlow) {
        const int delay = m_opt.faultArg >= 0 ? m_opt.faultArg : 950;
        Log("[%d] Telemetrie: Bild %d, keines bereit (Laenge 0), Antwort nach %d ms", c.id, c.images, delay);
        QueuePaced(c, word(0), 4, 0, delay);
        return;
    }
    std::vector<unsigned char> packet;
    m_robot.RenderPacket(packet);
    std::string body(reinterpret_cast<const char*>(packet.data()), packet.size());
    std::int32_t length = kPacketBytes;
    // length is what is announced, body what follows. image-short changes both alike;
    // image-too-long and image-negative change the announcement alone; image-cut announces 31700
    // and sends 15850 before the connection closes.
    switch (m_opt.fault) {
    case Fault::ImageTooLong: length = 40000; break;
    case Fault::ImageNegative: length = -1; break;
    case Fault::ImageShort:
        length = 1000;
        body.resize(1000);
        break;
    case Fault::ImageCut:
        body.resize(kPacketBytes / 2);
        c.closeWhenSent = true;
        break;
    default: break;
    }
    Log("[%d] Telemetrie: Bild %d, Laenge %d", c.id, c.images, static_cast<int>(length));
    if (m_view) {
        m_view->Changed(m_robot);
        // The body after the fault has been applied, without the length bytes, so the window can
        // show a shortened one as such.
        m_view->Sent(body, c.images);
    }
    if (m_opt.fault == Fault::ImageSlow) {
        const int interval = m_opt.faultArg >= 0 ? m_opt.faultArg : 50;
        // A body of 31700 bytes makes 31704 with the length, so 31 pieces of 1000 and one of 704;
        // at 50 ms apart the last leaves after 1600 ms at the earliest.
        QueuePaced(c, word(length) + body, 1000, interval, interval);
        return;
    }
    Queue(c, word(length) + body, slow);
}

// Takes lines typed on the console and lines posted by the window's buttons alike, so both have
// the same effect. Anything not recognised, such as set without a value, ends in the list of
// commands.
void Server::ConsoleLine(const std::string& raw)
{
    std::string line = raw;
    // Without this a line ending in a carriage return would match none of the exact comparisons
    // below.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    char name[128] = "";
    int value = 0;
    if (line.empty())
        return;
    if (std::sscanf(line.c_str(), "touch %127s", name) == 1) {
        if (!m_robot.IsLatch(name)) {
            Log("Kein Beruehrungssensor: %s", name);
            return;
        }
        m_robot.Set(name, 1);
        Log("Beruehrt: %s = 1", name);
        if (m_view)
            m_view->Changed(m_robot);
    } else if (std::sscanf(line.c_str(), "set %127s %d", name, &value) == 2) {
        m_robot.Set(name, value);
        Log("Gesetzt: %s = %d", name, value);
        if (m_view)
            m_view->Changed(m_robot);
    } else if (line == "reset") {
        m_robot.ResetPose();
        Log("Zurueckgesetzt: Roboter und Ball stehen wieder am Anfang");
        if (m_view)
            m_view->Changed(m_robot, aibo_sim::ViewEvent{aibo_sim::ViewEvent::Reset, "reset", true,
                                                         std::chrono::system_clock::now(), m_robot.CurrentPose()});
    } else if (line == "ansicht" || line.compare(0, 8, "ansicht ") == 0) {
        // Cut by position and not by sscanf, so a file name may hold spaces. Without a name the
        // report comes with no saved picture.
        if (m_view)
            m_view->Report(line.size() > 8 ? line.substr(8) : std::string());
        else
            Log("Keine Ansicht: der AIBO-Ersatz laeuft ohne --view");
    } else if (line == "status") {
        Log("%s", m_robot.Describe(Clock::now()).c_str());
    } else if (line == "quit" || line == "ende") {
        g_stop = 1;
    } else {
        Log("Konsole: touch NAME | set NAME WERT | reset | status | quit%s", m_view ? " | ansicht [DATEI.png]" : "");
    }
}

// Both ports, or none with the fault "refuse"; false when one cannot be opened.
bool Server::OpenPorts(in_addr addr, int& textFd, int& telemetryFd)
{
    // With refuse both stay -1 and the result is still true: the program runs on with its console,
    // and PollSet leaves out negative ports.
    textFd = telemetryFd = -1;
    if (m_opt.fault == Fault::Refuse) {
        Log("AIBO-Ersatz auf %s nimmt keine Verbindungen an (Fehlerbild refuse)", m_opt.address.c_str());
        return true;
    }
    if (!Listen(addr, kTelemetryPort, telemetryFd) || !Listen(addr, kTextPort, textFd)) {
        if (telemetryFd >= 0)
            ::close(telemetryFd);
        return false;
    }
    Log("AIBO-Ersatz wartet auf %s, Ports %d (Telemetrie) und %d (Befehle)", m_opt.address.c_str(), kTelemetryPort,
        kTextPort);
    return true;
}

// Tells whoever started the stand-in that its ports are open.
void SayReady(int fd)
{
    if (fd < 0)
        return;
    // A starter that no longer listens is no reason to stop, so the result is dropped. Closing
    // afterwards ends the message for a reader that waits for end of file.
    ssize_t ignored = ::write(fd, "1", 1);
    (void)ignored;
    ::close(fd);
}

// Signals are only let through while waiting in ppoll, so a Ctrl-C can never
// slip in between the check of g_stop and the wait: blocks them and gives the
// mask for the wait.
sigset_t BlockStopSignals()
{
    sigset_t blocked, waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    // waitMask starts as the caller's mask, from which the two signals are then taken out. That is
    // needed with --view, where RunWithWindow has blocked them beforehand and the old mask would
    // keep them shut during the wait.
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to an output whose reader is gone then fails with an error instead of ending the
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    return waitMask;
}

// Milliseconds until `due`, rounded up so that the wait does not end just before it.
long MsUntil(Clock::time_point due, Clock::time_point now)
{
    // duration_cast cuts off: 2.7 ms becomes 2 and is returned as 3. A wait of 2 would end early,
    // find nothing due and cost another round.
    const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    return ms < 0 ? 0 : ms + 1;
}

// The descriptors to wait on, with the connection each belongs to; gives the
// wait in milliseconds until the next slow or dripped byte is due (-1: none).
long Server::PollSet(Clock::time_point now, int telemetryFd, int textFd, std::vector<pollfd>& fds,
                     std::vector<Connection*>& owners)
{
    // Both vectors grow together, so owners[i] belongs to fds[i]. A null owner marks a port, the
    // console or the window's wake descriptor.
    auto add = [&](int fd, short events, Connection* owner) {
        fds.push_back({fd, events, 0});
        owners.push_back(owner);
    };
    if (telemetryFd >= 0)
        add(telemetryFd, POLLIN, nullptr);
    if (textFd >= 0)
        add(textFd, POLLIN, nullptr);
    if (m_consoleOpen)
        add(0, POLLIN, nullptr);
    if (m_view)
        add(m_view->WakeFd(), POLLIN, nullptr);
    long waitMs = -1;
    auto waitFor = [&](Clock::time_point due) {
        const long ms = MsUntil(due, now);
        waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
    };
    for (Connection& c : m_conns) {
        short events = POLLIN;
        // A timed silence ends here, at the start of a round; waitFor below makes sure that a
        // round starts once readAgain has come.
        if (c.deaf && !c.deafForEver && now >= c.readAgain) {
            c.deaf = false;
            Log("[%d] liest den Befehlskanal wieder", c.id);
        }
        if (c.deaf) {
            // Input is no longer asked for, so what the program sends piles up in the socket
            // buffers. POLLOUT can still be added below, and answers keep leaving.
            events = 0;
            if (!c.deafForEver)
                waitFor(c.readAgain);
        }
        // An endless answer has an empty queue between refills. POLLOUT brings the loop back to
        // Flush as soon as the socket takes more.
        if (c.out.empty() && c.endless && (m_opt.fault == Fault::Flood || m_opt.fault == Fault::ValueJunk))
            events |= POLLOUT;
        if (c.out.empty() && c.endless && m_opt.fault == Fault::Drip)
            waitFor(c.due);
        if (!c.out.empty()) {
            // A slow chunk waits by time and not by POLLOUT: the socket is usually writable long
            // before, and the loop would spin until the piece is due.
            if (!c.out.front().slow)
                events |= POLLOUT;
            else
                waitFor(c.due);
        }
        add(c.fd, events, &c);
    }
    return waitMs;
}

// The console's new lines, each taken as a command; a closed console is no
// longer waited on.
void Server::ReadConsole()
{
    char buf[512];
    ssize_t n = ::read(0, buf, sizeof buf);
    // An end of file stays readable, so a closed console left among the descriptors would end each
    // wait at once.
    if (n <= 0) {
        m_consoleOpen = false;
        return;
    }
    // A line may come in parts; the rest without a newline waits here for the next read and is
    // dropped if it grows beyond 4096 bytes.
    m_consoleIn.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = m_consoleIn.find('\n')) != std::string::npos) {
        std::string line = m_consoleIn.substr(0, nl);
        m_consoleIn.erase(0, nl + 1);
        ConsoleLine(line);
    }
    if (m_consoleIn.size() > 4096)
        m_consoleIn.clear();
}

// Until a stop: waits for the ports, the console and the connections, and
// serves what is ready.
void Server::Serve(int telemetryFd, int textFd, const sigset_t& waitMask)
{
    while (!g_stop) {
        std::vector<pollfd> fds;
        std::vector<Connection*> owners;
        const long waitMs = PollSet(Clock::now(), telemetryFd, textFd, fds, owners);
        // 1500 ms become 1 s and 500000000 ns. With -1 the value is not used, as ppoll then gets a
        // null pointer and waits without limit.
        timespec ts{waitMs / 1000, (waitMs % 1000) * 1000000};
        int rc = ::ppoll(fds.data(), fds.size(), waitMs < 0 ? nullptr : &ts, &waitMask);
        // A signal ends the wait with EINTR: the descriptors are skipped, the queues flushed, and
        // the loop test then sees g_stop.
        if (rc < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; rc > 0 && i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == telemetryFd && !owners[i]) {
                Accept(telemetryFd, kTelemetryPort);
            } else if (fds[i].fd == textFd && !owners[i]) {
                Accept(textFd, kTextPort);
            } else if (fds[i].fd == 0 && !owners[i]) {
                ReadConsole();
            } else if (m_view && fds[i].fd == m_view->WakeFd() && !owners[i]) {
                for (const std::string& line : m_view->TakeLines())
                    ConsoleLine(line);
            } else if (owners[i] && owners[i]->fd >= 0) {
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    Read(*owners[i]);
            }
        }
        // Flush visits all connections, not just the ready ones, since slow pieces fall due by
        // time and new answers were queued in this round. The clock is read again because the wait
        // and the requests took time.
        const Clock::time_point later = Clock::now();
        for (Connection& c : m_conns)
            Flush(c, later);
        // Closed entries may go only now, when the pointers in owners are no longer used.
        m_conns.remove_if([](const Connection& c) { return c.fd < 0; });
    }
}

int Server::Run()
{
    // Start values come first, so that the window's first view and the first answers have them;
    // version-250 follows --set and wins over it.
    for (const auto& [name, value] : m_opt.sets)
        m_robot.Set(name, value);
    if (m_opt.fault == Fault::Version250)
        m_robot.Set("AP_Version", 250);
    if (m_view)
        m_view->Changed(m_robot);

    in_addr addr{};
    if (::inet_pton(AF_INET, m_opt.address.c_str(), &addr) != 1) {
        Log("Keine IPv4-Adresse: %s", m_opt.address.c_str());
        return 2;
    }
    int textFd = -1, telemetryFd = -1;
    if (!OpenPorts(addr, textFd, telemetryFd))
        return 2;
    Log("Konsole: touch NAME | set NAME WERT | reset | status | quit%s; Strg-C beendet",
        m_view ? " | ansicht [DATEI.png]" : "");
    // Written after listen has succeeded, so a program that waits for the 1 does not try too
    // early. With refuse it is written as well.
    SayReady(m_opt.readyFd);
    Serve(telemetryFd, textFd, BlockStopSignals());

    for (Connection& c : m_conns)
        Close(c, "AIBO-Ersatz beendet");
    if (textFd >= 0)
        ::close(textFd);
    if (telemetryFd >= 0)
        ::close(telemetryFd);
    Log("AIBO-Ersatz beendet.");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    if (!ParseOptions(argc, argv, opt)) {
        Usage();
        return 1;
    }
#ifdef __linux__
    // A test harness that dies must not leave its stand-in holding the ports.
    if (opt.exitWithParent) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal comes. An orphan
        // already handed to process 1 is caught by this test.
        if (::getppid() == 1)
            return 0;
    }
#endif
    Server server(opt);
    if (opt.view) {
        // Both threads use link. It can live in this block because RunWithWindow joins the server
        // thread before it returns, and the server does not run again after that.
        aibo_sim::ViewLink link;
        server.SetView(&link);
        return aibo_sim::RunWithWindow(argc, argv, link, [&] { return server.Run(); });
    }
    return server.Run();
}

#include "TyxAiboConnection.h"

#include "Socket.h"
#include "TyxApplication.h"
#include "TyxException.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <cstring>
#include <time.h>

namespace {

// How long one wait sleeps in the kernel before the frame gets a turn.
constexpr int kSliceMs = 10;

long long MonotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double g_timeScale = 1.0;

// When a reply that has waited since now gives up without a byte: once the
// seconds counter has advanced by 2 (after more than one and at most two
// seconds), on the robot time scale. The counter is the steady clock's, so
// setting the system time can neither drop a time-out nor stretch it.
long long GapEnd(long long now)
{
    const long long secondsEnd = (now / 1000 + 2) * 1000;
    return now + static_cast<long long>(static_cast<double>(secondsEnd - now) * g_timeScale);
}

} // namespace

namespace quol {

void RobotWaitTurn()
{
    if (TyxApplication::bReportErr == 0)
        return;
    TyxApplication::PumpMsg();
    // PumpMsg ends the program only when it handled a message; a frame that
    // went before the wait began must end it as well.
    HWND frame = TyxWindowMDI::GetFrame();
    if (frame && !quol::IsWindow(frame))
        throw TyxEndMainException();
}

void SetRobotTimeScale(double factor) { g_timeScale = factor > 0 ? factor : 1.0; }

double RobotTimeScale() { return g_timeScale; }

int RobotMs(int ms)
{
    if (ms <= 0)
        return ms;
    const int scaled = static_cast<int>(static_cast<double>(ms) * g_timeScale);
    return scaled < 1 ? 1 : scaled;
}

void RobotSleep(int ms)
{
    const long long end = MonotonicMs() + ms;
    for (long long left = ms; left > 0; left = end - MonotonicMs()) {
        timespec pause{0, (left < kSliceMs ? left : kSliceMs) * 1000000L};
        nanosleep(&pause, nullptr);
        RobotWaitTurn();
    }
}

} // namespace quol

int TyxAiboConnection::s_bWinsockStarted = 0;

TyxAiboConnection::TyxAiboConnection()
    : m_socket(-1), m_in{}, m_inPos(0), m_inLen(0), m_bReceiveFailed(false), m_turnDueMs(0), m_callDeadlineMs(-1)
{
}

void TyxAiboConnection::BeginReplyWait() { m_turnDueMs = MonotonicMs() + kSliceMs; }

long long TyxAiboConnection::NowMs() { return MonotonicMs(); }

TyxAiboConnection::~TyxAiboConnection()
{
    Disconnect();
}

bool TyxAiboConnection::SimpleConnect(const unsigned char ip[4], int port)
{
    // POSIX sockets need no start-up; the flag is kept for callers that ask.
    s_bWinsockStarted = 1;
    // A second connect must not leak the first socket.
    Disconnect();
    const int fd = quol::SocketConnectStart(ip, port);
    if (fd < 0)
        return false;
    const long long deadline = MonotonicMs() + quol::RobotMs(kConnectTimeoutMs);
    try {
        for (;;) {
            const long long left = deadline - MonotonicMs();
            const int state = quol::SocketConnectWait(fd, static_cast<int>(left < kSliceMs ? left : kSliceMs));
            if (state == 1)
                break;
            if (state < 0 || left <= 0) {
                quol::SocketClose(fd);
                return false;
            }
            quol::RobotWaitTurn();
        }
    } catch (...) {
        quol::SocketClose(fd);
        throw;
    }
    m_socket = fd;
    m_inPos = m_inLen = 0;
    m_bReceiveFailed = false;
    m_callDeadlineMs = -1;
    return true;
}

void TyxAiboConnection::Disconnect()
{
    m_inPos = m_inLen = 0;
    if (m_socket == -1)
        return;
    quol::SocketShutdownClose(m_socket);
    m_socket = -1;
}

void TyxAiboConnection::PurgeReply()
{
    m_inPos = m_inLen = 0;
    if (m_socket == -1)
        return;
    // Only what has arrived by now: a robot that sends without end, faster
    // than it is read, must not keep the purge (and the frame) busy forever.
    int left = quol::SocketPending(m_socket);
    if (left < 0)
        left = kBufferBytes;
    while (left > 0) {
        const int n = quol::SocketReceive(m_socket, m_in, left < kBufferBytes ? left : kBufferBytes);
        if (n <= 0)
            break;
        left -= n;
    }
}

bool TyxAiboConnection::SendCommandBytes(const unsigned char* data, int len)
{
    if (m_socket == -1 || len < 0 || (!data && len > 0))
        return false;
    // A robot that reads slowly gets the rest as its buffer frees up; one
    // that stops reading for good gets no later command glued to a cut one.
    long long deadline = MonotonicMs() + quol::RobotMs(kSendTimeoutMs);
    if (m_callDeadlineMs >= 0 && m_callDeadlineMs < deadline)
        deadline = m_callDeadlineMs;
    BeginReplyWait();
    int sent = 0;
    try {
        while (sent < len) {
            const int n = quol::SocketSend(m_socket, data + sent, len - sent);
            if (n > 0) {
                sent += n;
                continue;
            }
            const long long left = deadline - MonotonicMs();
            if (n != quol::kSocketWouldBlock || left <= 0)
                break;
            const bool writable =
                quol::SocketWaitWritable(m_socket, static_cast<int>(left < kSliceMs ? left : kSliceMs));
            if (!writable || MonotonicMs() >= m_turnDueMs) {
                quol::RobotWaitTurn();
                m_turnDueMs = MonotonicMs() + kSliceMs;
            }
        }
    } catch (...) {
        // The frame went in the middle of a command: nothing may follow it.
        if (sent > 0)
            Disconnect();
        throw;
    }
    if (sent == len)
        return true;
    Disconnect();
    return false;
}

bool TyxAiboConnection::WaitForData(long long gapEndMs, long long deadlineMs)
{
    // Gives up at the end of the gap allowed without a byte, or at a
    // deadline. The wait sleeps in poll() and wakes the moment data
    // arrives; between slices the frame handles its messages.
    const long long now = MonotonicMs();
    long long end = gapEndMs;
    if (deadlineMs >= 0 && deadlineMs < end)
        end = deadlineMs;
    if (m_callDeadlineMs >= 0 && m_callDeadlineMs < end)
        end = m_callDeadlineMs;
    const long long ms = end - now;
    if (ms <= 0)
        return false;
    const bool readable =
        quol::SocketWaitReadable(m_socket, static_cast<int>(ms < kSliceMs ? ms : kSliceMs));
    // Also when data keeps coming in small pieces: a robot that sends a
    // byte every few milliseconds must not keep the frame from its turn.
    if (!readable || MonotonicMs() >= m_turnDueMs) {
        quol::RobotWaitTurn();
        m_turnDueMs = MonotonicMs() + kSliceMs;
    }
    return true;
}

bool TyxAiboConnection::ReceiveReply(unsigned char* buf, int len)
{
    if (m_socket == -1 || len < 0 || (!buf && len > 0))
        return false;
    m_bReceiveFailed = true;
    int got = 0;
    // Bytes a text reply brought along come first.
    if (m_inPos < m_inLen && len > 0) {
        const int take = len < m_inLen - m_inPos ? len : m_inLen - m_inPos;
        std::memcpy(buf, m_in + m_inPos, static_cast<std::size_t>(take));
        m_inPos += take;
        got = take;
    }
    // The rest straight into the caller's buffer, never more than asked for.
    // The time-out runs from the last byte: a slow but steady link delivers.
    long long gapEnd = GapEnd(MonotonicMs());
    BeginReplyWait();
    while (got < len) {
        const int n = quol::SocketReceive(m_socket, buf + got, len - got);
        if (n > 0) {
            got += n;
            gapEnd = GapEnd(MonotonicMs());
            continue;
        }
        if (n != quol::kSocketWouldBlock || !WaitForData(gapEnd))
            return false; // closed by the robot, an error, or the time-out
    }
    m_bReceiveFailed = false;
    return true;
}

bool TyxAiboConnection::ReceiveBufferedByte(unsigned char& c, long long deadlineMs)
{
    if (deadlineMs >= 0 && MonotonicMs() >= deadlineMs) {
        m_bReceiveFailed = true;
        return false;
    }
    if (m_inPos < m_inLen) {
        c = m_in[m_inPos++];
        return true;
    }
    if (m_socket == -1)
        return false;
    m_bReceiveFailed = true;
    // One receive takes whatever the robot has sent: a reply that arrives in
    // one segment costs one system call.
    const long long gapEnd = GapEnd(MonotonicMs());
    for (;;) {
        const int n = quol::SocketReceive(m_socket, m_in, sizeof m_in);
        if (n > 0) {
            m_inPos = 1;
            m_inLen = n;
            c = m_in[0];
            m_bReceiveFailed = false;
            return true;
        }
        if (n != quol::kSocketWouldBlock || !WaitForData(gapEnd, deadlineMs))
            return false;
    }
}

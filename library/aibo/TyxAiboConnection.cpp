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

// A seconds counter that, unlike the calendar clock, never jumps when the
// system time is set, so a time-out can neither vanish nor last for hours.
long long SecondsCounter(long long* msToNextSecond = nullptr)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (msToNextSecond)
        *msToNextSecond = 1000 - now.tv_nsec / 1000000;
    return now.tv_sec;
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

TyxAiboConnection::TyxAiboConnection() : m_socket(-1), m_in{}, m_inPos(0), m_inLen(0), m_bReceiveFailed(false), m_turnDueMs(0)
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
    const long long deadline = MonotonicMs() + kConnectTimeoutMs;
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
    if (m_socket == -1)
        return false;
    return quol::SocketSend(m_socket, data, len) != quol::kSocketError;
}

bool TyxAiboConnection::WaitForData(long long startSecond, long long deadlineMs)
{
    // Gives up once the seconds counter has advanced by 2: after more than
    // one and at most two seconds, or at the deadline. The wait sleeps in
    // poll() and wakes the moment data arrives; between slices the frame
    // handles its messages.
    long long msToNext = 0;
    const long long now = SecondsCounter(&msToNext);
    if (now > startSecond + 1)
        return false;
    long long ms = (startSecond + 1 - now) * 1000 + msToNext;
    if (deadlineMs >= 0) {
        const long long left = deadlineMs - MonotonicMs();
        if (left <= 0)
            return false;
        ms = left < ms ? left : ms;
    }
    const bool readable =
        quol::SocketWaitReadable(m_socket, static_cast<int>(ms < kSliceMs ? (ms < 1 ? 1 : ms) : kSliceMs));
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
    const long long start = SecondsCounter();
    BeginReplyWait();
    while (got < len) {
        const int n = quol::SocketReceive(m_socket, buf + got, len - got);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n != quol::kSocketWouldBlock || !WaitForData(start))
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
    const long long start = SecondsCounter();
    for (;;) {
        const int n = quol::SocketReceive(m_socket, m_in, sizeof m_in);
        if (n > 0) {
            m_inPos = 1;
            m_inLen = n;
            c = m_in[0];
            m_bReceiveFailed = false;
            return true;
        }
        if (n != quol::kSocketWouldBlock || !WaitForData(start, deadlineMs))
            return false;
    }
}

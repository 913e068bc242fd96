#include "TyxAiboConnection.h"

#include "Socket.h"

#include <time.h>

int TyxAiboConnection::s_bWinsockStarted = 0;

TyxAiboConnection::TyxAiboConnection() : m_socket(-1) {}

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
    int fd = quol::SocketConnectIPv4(ip, port);
    if (fd < 0)
        return false;
    m_socket = fd;
    return true;
}

void TyxAiboConnection::Disconnect()
{
    if (m_socket == -1)
        return;
    quol::SocketShutdownClose(m_socket);
    m_socket = -1;
}

void TyxAiboConnection::PurgeReply()
{
    if (m_socket == -1)
        return;
    unsigned char scratch[512];
    while (quol::SocketReceive(m_socket, scratch, sizeof scratch) > 0) {
    }
}

bool TyxAiboConnection::SendCommandBytes(const unsigned char* data, int len)
{
    if (m_socket == -1)
        return false;
    return quol::SocketSend(m_socket, data, len) != quol::kSocketError;
}

namespace {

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

bool TyxAiboConnection::ReceiveReply(unsigned char* buf, int len)
{
    if (m_socket == -1 || len < 0 || (!buf && len > 0))
        return false;
    // Gives up once the seconds counter has advanced by 2: after more than
    // one and at most two seconds. The wait sleeps in poll() and wakes the
    // moment data arrives.
    const long long start = SecondsCounter();
    int got = 0;
    while (got < len) {
        int n = quol::SocketReceive(m_socket, buf + got, len - got);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n != quol::kSocketWouldBlock)
            return false; // closed by the robot, or an error
        long long msToNext = 0;
        const long long now = SecondsCounter(&msToNext);
        if (now > start + 1)
            return false;
        // Sleep until the counter reaches start + 2, or data comes.
        const long long ms = (start + 1 - now) * 1000 + msToNext;
        quol::SocketWaitReadable(m_socket, static_cast<int>(ms < 1 ? 1 : ms));
    }
    return true;
}

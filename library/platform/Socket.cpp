/*
 * Opens, waits for, reads, writes and closes TCP client sockets, which callers hold as plain
 * descriptors; no state is kept between calls. A connection begins with SocketConnectStart and is
 * then polled through SocketConnectWait until that gives 1 or -1. After that, sends and receives
 * return at once, and the two waits let the caller sleep between attempts. A failed wait, send or
 * receive leaves the descriptor open, so the caller must still close it.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quol {

int SocketConnectStart(const unsigned char ip[4], int port)
{
    if (!ip || port <= 0 || port > 65535)
        return -1;
    // Non-blocking from the start: a peer that never completes the handshake
    // must not hold the caller for the system's connect time-out (minutes).
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Short texts and one-byte requests, each waited for: no Nagle delays.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(port));
    std::memcpy(&addr.sin_addr.s_addr, ip, 4); // a.b.c.d as {a, b, c, d} is network order
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    // A connect interrupted by a signal goes on in the background, so the repeated call can report
    // EALREADY; that counts as under way, like EINPROGRESS.
    if (rc < 0 && errno != EINPROGRESS && errno != EALREADY) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int SocketConnectWait(int fd, int timeoutMs)
{
    if (fd < 0)
        return -1;
    pollfd p;
    p.fd = fd;
    p.events = POLLOUT;
    p.revents = 0;
    // A negative time would make poll wait without end, so it becomes 0, a mere look.
    const int rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (rc == 0 || (rc < 0 && errno == EINTR))
        return 0;
    if (rc < 0)
        return -1;
    int error = 0;
    socklen_t len = sizeof error;
    // A socket turns writable when its connect fails as well; SO_ERROR tells a refusal from
    // success.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0 || error != 0)
        return -1;
    return 1;
}

namespace {

// An interrupted wait simply returns early; the caller checks its clock.
bool WaitForSocket(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    // Hang-ups and errors count as ready too; the send or receive that follows reports them. A
    // failed poll gives false, like a time-out.
    return ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0;
}

} // namespace

int SocketSend(int fd, const void* data, int len)
{
    if (fd < 0 || len < 0 || (!data && len > 0))
        return kSocketError;
    ssize_t n;
    do {
        n = ::send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSocketWouldBlock : kSocketError;
    return static_cast<int>(n);
}

bool SocketWaitWritable(int fd, int timeoutMs) { return WaitForSocket(fd, POLLOUT, timeoutMs); }

int SocketReceive(int fd, void* data, int len)
{
    // A length of 0 is refused because its result would look like a closed connection.
    if (fd < 0 || len <= 0 || !data)
        return kSocketError;
    ssize_t n;
    do {
        n = ::recv(fd, data, static_cast<size_t>(len), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSocketWouldBlock : kSocketError;
    return static_cast<int>(n);
}

bool SocketWaitReadable(int fd, int timeoutMs) { return WaitForSocket(fd, POLLIN, timeoutMs); }

int SocketPending(int fd)
{
    int pending = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &pending) < 0)
        return -1;
    return pending;
}

void SocketClose(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

void SocketShutdownClose(int fd)
{
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_WR);
    ::shutdown(fd, SHUT_RD);
    ::close(fd);
}

} // namespace quol

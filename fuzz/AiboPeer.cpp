/*
 * Stands in for a robot by answering a client over a local socket pair. The constructor makes the
 * pair and starts a thread in Serve, which waits for one request before each reply. The other end
 * goes out directly through TakeClientEnd, or is armed so that the replaced connect() puts it
 * under the caller's descriptor. Arming must come before the connect it is meant for.
 */
#include "AiboPeer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<int> g_armed{-1};
std::atomic<int> g_armedPort[2] = {-1, -1}; // telemetry, text channel

int PortOf(const struct sockaddr* addr, socklen_t len)
{
    if (!addr || len < sizeof(sockaddr_in) || addr->sa_family != AF_INET)
        return -1;
    return ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
}

} // namespace

// The library's connect lands here; unarmed, the real one runs.
extern "C" int connect(int fd, const struct sockaddr* addr, socklen_t len)
{
    const int port = PortOf(addr, len);
    // Taking the end with exchange makes arming one-shot, even between threads. A connect to 21002
    // tries slot 1 first and leaves g_armed untouched if that slot was filled.
    int end = port == 21001 ? g_armedPort[0].exchange(-1) : port == 21002 ? g_armedPort[1].exchange(-1) : -1;
    if (end < 0)
        end = g_armed.exchange(-1);
    if (end < 0) {
        using Connect = int (*)(int, const struct sockaddr*, socklen_t);
        static Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
        return real(fd, addr, len);
    }
    // The caller keeps its descriptor number, which now refers to the pair; dup2 closes the socket
    // it had.
    if (dup2(end, fd) < 0)
        std::abort();
    close(end);
    return 0;
}

namespace fuzz {

AiboPeer::AiboPeer(std::string* replies, int count, bool text) : m_replies(replies), m_count(count), m_text(text)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        std::perror("fuzz: socketpair");
        std::abort();
    }
    m_thread = std::thread([this] { Serve(); });
}

AiboPeer::~AiboPeer()
{
    if (m_fds[0] >= 0)
        close(m_fds[0]);
    shutdown(m_fds[1], SHUT_RDWR); // wakes the thread if the library never asked
    m_thread.join();
    // Closed only after the join, so the thread cannot read from a reused descriptor number.
    close(m_fds[1]);
}

int AiboPeer::TakeClientEnd()
{
    const int fd = m_fds[0];
    m_fds[0] = -1;
    return fd;
}

void AiboPeer::ArmConnect() { g_armed = TakeClientEnd(); }

void ArmConnectFor(int port, int fd) { g_armedPort[port == 21001 ? 0 : 1] = fd; }

void AiboPeer::Serve()
{
    for (int i = 0; i < m_count; ++i) {
        // One request: a byte, or text up to its zero byte.
        for (;;) {
            char c;
            const ssize_t n = read(m_fds[1], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            if (!m_text || c == 0)
                break;
        }
        const std::string& reply = m_replies[i];
        std::size_t sent = 0;
        while (sent < reply.size()) {
            // MSG_NOSIGNAL turns a hang-up by the client into an error return; SIGPIPE would end
            // the process.
            const ssize_t n = send(m_fds[1], reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    }
    shutdown(m_fds[1], SHUT_WR); // nothing more: the library sees the end at once
}

} // namespace fuzz

// TCP client sockets for the robot link: a connect that can be waited for
// in slices (so the caller keeps its windows alive), then non-blocking
// receives with a bounded wait. POSIX underneath; sends never raise SIGPIPE.
#pragma once

namespace quol {

enum : int {
    kSocketWouldBlock = -1, // nothing pending on a non-blocking socket
    kSocketError = -2,      // any other failure (reset, bad descriptor ...)
};

// Starts connecting to ip[0].ip[1].ip[2].ip[3]:port on a non-blocking
// socket. Returns the descriptor (connected or still connecting) or -1.
int SocketConnectStart(const unsigned char ip[4], int port);

// Waits at most timeoutMs for the connect started on fd to complete:
// 1 connected, 0 still under way, -1 failed (refused, unreachable ...).
int SocketConnectWait(int fd, int timeoutMs);

// One send of at most len bytes on a non-blocking socket. Returns the number
// of bytes taken, kSocketWouldBlock when the send buffer is full, or
// kSocketError; a peer that has closed the connection gives kSocketError,
// not a signal.
int SocketSend(int fd, const void* data, int len);

// Sleeps in the kernel until the socket can take more bytes (or failed) or
// timeoutMs milliseconds have passed; true if a send may go on.
bool SocketWaitWritable(int fd, int timeoutMs);

// One receive of at most len bytes: > 0 bytes read, 0 when the peer closed
// the connection, kSocketWouldBlock or kSocketError.
int SocketReceive(int fd, void* data, int len);

// Sleeps in the kernel until data (or a hang-up) is pending or timeoutMs
// milliseconds have passed; true if something is pending.
bool SocketWaitReadable(int fd, int timeoutMs);

// Bytes received and not yet read on fd, or -1 when the system does not say.
int SocketPending(int fd);

// Closes a socket whose connect never completed.
void SocketClose(int fd);

// Shuts the socket down for sending, then for receiving, and closes it.
void SocketShutdownClose(int fd);

} // namespace quol

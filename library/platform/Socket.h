// TCP client sockets for the robot link: blocking connect, then non-blocking
// receives with a bounded wait. POSIX underneath; sends never raise SIGPIPE.
#pragma once

namespace quol {

enum : int {
    kSocketWouldBlock = -1, // nothing pending on a non-blocking socket
    kSocketError = -2,      // any other failure (reset, bad descriptor ...)
};

// Connects to ip[0].ip[1].ip[2].ip[3]:port in blocking mode and then switches
// the socket to non-blocking mode. Returns the descriptor or -1.
int SocketConnectIPv4(const unsigned char ip[4], int port);

// One send of len bytes. Returns the number of bytes taken or kSocketError;
// a peer that has closed the connection gives kSocketError, not a signal.
int SocketSend(int fd, const void* data, int len);

// One receive of at most len bytes: > 0 bytes read, 0 when the peer closed
// the connection, kSocketWouldBlock or kSocketError.
int SocketReceive(int fd, void* data, int len);

// Sleeps in the kernel until data (or a hang-up) is pending or timeoutMs
// milliseconds have passed.
void SocketWaitReadable(int fd, int timeoutMs);

// Shuts the socket down for sending, then for receiving, and closes it.
void SocketShutdownClose(int fd);

} // namespace quol

// One TCP stream socket to the robot: a connect bounded in time, sends,
// receives that give up after one to two seconds without data, and purging
// of unread bytes. While a call waits for the robot the frame keeps handling
// its messages; closing it ends the wait with TyxEndMainException.
#pragma once

#include "quol_types.h"

class QUOL_API TyxAiboConnection {
public:
    // A connect that the peer does not complete within this time fails (the
    // robot is on the local network: it answers within milliseconds).
    enum : int { kConnectTimeoutMs = 5000 };
    // A command the robot does not take in whole within this time (as long
    // as a reply may keep silent) breaks the stream: the connection is closed.
    enum : int { kSendTimeoutMs = 2000 };

    TyxAiboConnection();
    ~TyxAiboConnection();

    // Two objects holding one socket would both close it, so connections are
    // neither copied nor assigned.
    TyxAiboConnection(const TyxAiboConnection&) = delete;
    TyxAiboConnection& operator=(const TyxAiboConnection&) = delete;

    bool IsOpen() { return m_socket != -1; }
    void Disconnect();
    void PurgeReply();
    // All len bytes or false. A command cut short would glue the next one to
    // its rest on the robot's side, so a send that cannot finish closes the
    // connection (IsOpen() is false afterwards).
    bool SendCommandBytes(const unsigned char* data, int len);
    // Exactly len bytes; gives up after one to two seconds without a byte.
    bool ReceiveReply(unsigned char* buf, int len);
    // Whether the last receive ended without the bytes it waited for (time-out,
    // closed connection, error), as opposed to a reply that arrived.
    bool LastReceiveFailed() const { return m_bReceiveFailed; }
    // No wait of the following calls (receives and sends) goes past
    // deadlineMs (NowMs() time; -1: no such limit), however the robot paces
    // its bytes.
    void SetCallDeadline(long long deadlineMs) { m_callDeadlineMs = deadlineMs; }
    long long CallDeadline() const { return m_callDeadlineMs; }
    // A steady millisecond clock for deadlines.
    static long long NowMs();

protected:
    bool SimpleConnect(const unsigned char ip[4], int port);
    // The next byte of a text reply, each byte with its own time-out and
    // none after deadlineMs (NowMs() time; -1: no such limit); the bytes the
    // robot sent along are kept for the following calls.
    bool ReceiveBufferedByte(unsigned char& c, long long deadlineMs = -1);
    // Starts the frame's turns of one reply: however closely its bytes
    // follow each other, the frame handles its messages every slice.
    void BeginReplyWait();

    int m_socket;

    // Set by the first connect attempt of any connection in the process.
    static int s_bWinsockStarted;

private:
    // Waits for data until gapEndMs (the time-out without a byte) and at
    // most until deadlineMs and the call deadline; false when one has passed.
    bool WaitForData(long long gapEndMs, long long deadlineMs = -1);

    enum : int { kBufferBytes = 4096 };
    unsigned char m_in[kBufferBytes]; // received, not yet taken
    int m_inPos;
    int m_inLen;
    bool m_bReceiveFailed;
    long long m_turnDueMs; // the frame's next turn during a reply
    long long m_callDeadlineMs;
};

namespace quol {

// One turn of the frame's message handling inside a robot wait. Throws
// TyxEndMainException when the frame has been closed. Does nothing while
// error reporting is off (like TyxApplication::PumpMsg).
void RobotWaitTurn();
// Sleeps ms milliseconds in short slices, handling messages between them.
void RobotSleep(int ms);

// The robot's time-outs and waits, multiplied by a factor that only tests
// set (default 1), so that they need not wait out full-length time-outs.
void SetRobotTimeScale(double factor);
double RobotTimeScale();
// ms milliseconds on that scale (at least 1 for ms > 0).
int RobotMs(int ms);

} // namespace quol

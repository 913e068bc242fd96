// One TCP stream socket to the robot: blocking connect, sends, receives that
// give up after one to two seconds without data, and purging of unread bytes.
#pragma once

class TyxAiboConnection {
public:
    TyxAiboConnection();
    ~TyxAiboConnection();

    // Two objects holding one socket would both close it, so connections are
    // neither copied nor assigned.
    TyxAiboConnection(const TyxAiboConnection&) = delete;
    TyxAiboConnection& operator=(const TyxAiboConnection&) = delete;

    bool IsOpen() { return m_socket != -1; }
    void Disconnect();
    void PurgeReply();
    bool SendCommandBytes(const unsigned char* data, int len);
    bool ReceiveReply(unsigned char* buf, int len);

protected:
    bool SimpleConnect(const unsigned char ip[4], int port);

    int m_socket;

    // Set by the first connect attempt of any connection in the process.
    static int s_bWinsockStarted;
};

// The telemetry channel (port 21001): one-byte requests answered by a 32-bit
// little-endian length and that many bytes; used for the handshake and for
// camera packets.
#pragma once

#include "quol_types.h"

#include "TyxAiboConnection.h"
#include "TyxYuv10.h"

class QUOL_API TyxAiboTelemetry : public TyxAiboConnection {
public:
    enum : int { kPort = 21001 };
    enum : unsigned char { kCodeHello = 0x20, kCodeImage = 0x24 };
    // The whole greeting of Connect arrives within this time.
    enum : int { kGreetingMs = 2000 };

    bool Connect(const unsigned char ip[4]);
    bool SendCommandByte(unsigned char code);
    // One exchange for code. A payload of n bytes with nMinLen <= n <= nMaxLen
    // lands in buf and n is returned; 0 when the robot has nothing ready; -1
    // on failure, on a negative length, on a length above nMaxLen (refused
    // unread) and on a length below nMinLen (read, so the channel stays in
    // step, then refused).
    int GetStdPacket(unsigned char code, unsigned char* buf, int nMinLen, int nMaxLen);
    // GetStdPacket(code, buf, size, size), up to 11 attempts 10 ms apart
    // while the robot has nothing ready.
    bool GetStdPacketFixedRetry(unsigned char code, unsigned char* buf, int size);
    bool GetImageYUV10(TyxYuv10& packet);
    // Whether the last exchange was not begun because the call deadline
    // (SetCallDeadline) would have cut its answer short.
    bool OutOfTime() const { return m_bOutOfTime; }

private:
    void NoteExchange(long long start);
    // How long the last complete exchange took: the time the next one needs.
    long long m_lastExchangeMs = 0;
    bool m_bOutOfTime = false;
};

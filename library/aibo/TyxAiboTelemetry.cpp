#include "TyxAiboTelemetry.h"

#include <cstdint>
#include <cstring>

bool TyxAiboTelemetry::Connect(const unsigned char ip[4])
{
    if (!SimpleConnect(ip, kPort))
        return false;
    m_lastExchangeMs = 0;
    PurgeReply();
    // Greeting: "AiboPet" with its zero byte, protocol 2, level >= 51, two
    // free bytes; all of it within one reply time-out, however it is paced.
    unsigned char greeting[12];
    SetCallDeadline(NowMs() + quol::RobotMs(kGreetingMs));
    bool ok = SendCommandByte(kCodeHello) && ReceiveReply(greeting, sizeof greeting) &&
              std::memcmp(greeting, "AiboPet", 8) == 0 && greeting[8] == 2 && greeting[9] >= 0x33;
    SetCallDeadline(-1);
    if (!ok)
        Disconnect();
    return ok;
}

bool TyxAiboTelemetry::SendCommandByte(unsigned char code)
{
    return SendCommandBytes(&code, 1);
}

int TyxAiboTelemetry::GetStdPacket(unsigned char code, unsigned char* buf, int nMinLen, int nMaxLen)
{
    if (!buf || nMaxLen < 0)
        return -1;
    // An answer cut off by the call deadline would leave its rest on the way,
    // out of step with the next request: begin only what can still finish.
    const long long start = NowMs();
    m_bOutOfTime = CallDeadline() >= 0 && start + m_lastExchangeMs >= CallDeadline();
    if (m_bOutOfTime)
        return -1;
    PurgeReply();
    if (!SendCommandByte(code))
        return -1;
    unsigned char word[4];
    if (!ReceiveReply(word, 4))
        return -1;
    const std::int32_t n = static_cast<std::int32_t>(std::uint32_t(word[0]) | std::uint32_t(word[1]) << 8 |
                                                     std::uint32_t(word[2]) << 16 |
                                                     std::uint32_t(word[3]) << 24);
    if (n == 0) {
        NoteExchange(start);
        return 0;
    }
    // A negative or oversized length would run past buf: refuse it unread.
    if (n < 0 || n > nMaxLen)
        return -1;
    if (!ReceiveReply(buf, n))
        return -1;
    NoteExchange(start);
    return n < nMinLen ? -1 : n;
}

void TyxAiboTelemetry::NoteExchange(long long start)
{
    // Only exchanges under a deadline, which each end before it: one without
    // (a slow link given all the time it takes) must not keep every later
    // bounded call from beginning.
    if (CallDeadline() >= 0)
        m_lastExchangeMs = NowMs() - start;
}

bool TyxAiboTelemetry::GetStdPacketFixedRetry(unsigned char code, unsigned char* buf, int size)
{
    for (int attempt = 0; attempt < 11; ++attempt) {
        int n = GetStdPacket(code, buf, size, size);
        if (n < 0)
            return false;
        if (n > 0)
            return true;
        quol::RobotSleep(quol::RobotMs(10));
    }
    return false;
}

// The format word is checked only after reception, so packet may already be overwritten when this
// returns false.
bool TyxAiboTelemetry::GetImageYUV10(TyxYuv10& packet)
{
    // Received straight into the caller's record, no copy on the way.
    return GetStdPacketFixedRetry(kCodeImage, reinterpret_cast<unsigned char*>(&packet),
                                  TyxYuv10::kPacketBytes) &&
           packet.FormatWordValue() == TyxYuv10::kFormatWord;
}

#include "TyxAiboRCode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool TyxAiboRCode::Connect(const unsigned char ip[4])
{
    if (!SimpleConnect(ip, kPort))
        return false;
    // The robot greets a new text connection with some chatter; let it
    // arrive and drop it before the first request.
    quol::RobotSleep(quol::RobotMs(500));
    PurgeReply();
    if (GetIntValue("AP_Version") > 250)
        return true;
    Disconnect();
    return false;
}

bool TyxAiboRCode::SendCommandString(const char* text)
{
    if (!text)
        return false;
    // The zero byte ends the command on the robot's side.
    return SendCommandBytes(reinterpret_cast<const unsigned char*>(text),
                            static_cast<int>(std::strlen(text)) + 1);
}

bool TyxAiboRCode::ReceiveTextReply(char* buf, int size)
{
    return ReceiveText(buf, size, NowMs() + quol::RobotMs(kReplyMs), nullptr);
}

bool TyxAiboRCode::ReceiveText(char* buf, int size, long long deadlineMs, const char* mustBegin, bool whole)
{
    if (!buf || size < 1)
        return false;
    const std::size_t prefix = mustBegin ? std::strlen(mustBegin) : 0;
    BeginReplyWait();
    std::size_t stored = 0;
    bool ended = false;
    while (static_cast<std::size_t>(size) - stored > 1) {
        unsigned char c;
        if (!ReceiveBufferedByte(c, deadlineMs))
            return false;
        // A text that can no longer begin as it must is not waited for to its end.
        if (stored < prefix && c != static_cast<unsigned char>(mustBegin[stored]))
            return false;
        if (c == 0) {
            ended = true;
            break;
        }
        buf[stored++] = static_cast<char>(c);
    }
    buf[stored] = 0;
    return stored >= prefix && (ended || !whole);
}

short TyxAiboRCode::GetIntValue(const char* name)
{
    // The request buffer holds 64 characters: "PRINT:%d:" and 54 of the name.
    if (!name || std::strlen(name) > 54)
        return kFailure;
    PurgeReply();
    char request[64];
    std::snprintf(request, sizeof request, "PRINT:%%d:%s", name);
    if (!SendCommandString(request))
        return kFailure;
    // Echo and value together within kReplyMs; the echo must begin with the request.
    const long long deadline = NowMs() + quol::RobotMs(kReplyMs);
    // Both texts must end with their zero byte: a value cut off by the
    // buffer's end would be read as a number it is not.
    char echo[128];
    if (!ReceiveText(echo, sizeof echo, deadline, request, true))
        return kFailure;
    char value[128];
    if (!ReceiveText(value, sizeof value, deadline, nullptr, true))
        return kFailure;
    // A value is an optional sign and digits; anything else is no answer.
    const char* digits = value + (value[0] == '-' || value[0] == '+' ? 1 : 0);
    if (*digits == 0 || std::strspn(digits, "0123456789") != std::strlen(digits))
        return kFailure;
    // atoi's result, kept to its low 16 bits; strtol avoids atoi's undefined
    // overflow on long digit strings.
    long number = std::strtol(value, nullptr, 10);
    return static_cast<short>(static_cast<unsigned long>(number) & 0xFFFFu);
}

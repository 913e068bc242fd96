// The text-command channel (port 21002): zero-terminated command texts, and
// "PRINT" requests answered by an echo text and a value text.
#pragma once

#include "quol_types.h"

#include "TyxAiboConnection.h"

class QUOL_API TyxAiboRCode : public TyxAiboConnection {
public:
    enum : int { kPort = 21002, kFailure = -999 };
    // A text reply, and the echo and value of one value request together,
    // must be complete within this time, however closely its bytes follow
    // each other: a robot that sends a byte a second without end is given up.
    enum : int { kReplyMs = 5000 };

    bool Connect(const unsigned char ip[4]);
    bool SendCommandString(const char* text);
    bool ReceiveTextReply(char* buf, int size);
    // The robot variable `name` (at most 54 characters); -999 on any failure.
    short GetIntValue(const char* name);

private:
    // ReceiveTextReply with a deadline (NowMs() time); with mustBegin the
    // text must begin with it and the reading ends at the first byte that
    // differs. With whole, the text must end with its zero byte within size.
    bool ReceiveText(char* buf, int size, long long deadlineMs, const char* mustBegin, bool whole = false);
};

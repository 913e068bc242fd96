// The text-command channel (port 21002): zero-terminated command texts, and
// "PRINT" requests answered by an echo text and a value text.
#pragma once

#include "TyxAiboConnection.h"

class TyxAiboRCode : public TyxAiboConnection {
public:
    enum : int { kPort = 21002, kFailure = -999 };

    bool Connect(const unsigned char ip[4]);
    bool SendCommandString(const char* text);
    bool ReceiveTextReply(char* buf, int size);
    // The robot variable `name` (at most 54 characters); -999 on any failure.
    short GetIntValue(const char* name);
};

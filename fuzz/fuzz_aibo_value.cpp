// The robot's answer to a value request (PRINT): echo and value text, read by
// TyxAiboRCode::GetIntValue. Input: one byte choosing the variable, then what
// the robot sends.
#include "AiboPeer.h"
#include "FuzzCommon.h"
#include "TyxAiboRCode.h"

namespace {

// Gives the text channel a socket without a TCP connect (and its 0.5 s wait).
struct TextLink : TyxAiboRCode {
    void Adopt(int fd) { m_socket = fd; }
};

const char* const kNames[] = {"AP_Version", "Wait", "Distance", "Batt_Rest", "Head_Tilt", "Head_ON",
                              "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::AiboPeer peer(&reply, 1, true);
    TextLink link;
    link.Adopt(peer.TakeClientEnd());
    link.GetIntValue(kNames[data[0] % (sizeof kNames / sizeof kNames[0])]);
    link.Disconnect();
    return 0;
}

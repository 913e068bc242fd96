// The telemetry channel: the greeting checked by TyxAiboTelemetry::Connect,
// then the answer to a camera image request (length word and packet).
// Input: the 12 greeting bytes, then the answer to the image request.
#include "AiboPeer.h"
#include "FuzzCommon.h"
#include "TyxAiboTelemetry.h"
#include "TyxYuv10.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::string replies[2] = {all.substr(0, 12), size > 12 ? all.substr(12) : std::string()};
    // A short greeting is all the robot sends: it hangs up instead of letting the library wait.
    fuzz::AiboPeer peer(replies, size > 12 ? 2 : 1, false);
    TyxAiboTelemetry telemetry;
    peer.ArmConnect();
    static const unsigned char ip[4] = {127, 0, 0, 1};
    if (telemetry.Connect(ip)) {
        auto packet = std::make_unique<TyxYuv10>();
        telemetry.GetImageYUV10(*packet);
    }
    telemetry.Disconnect();
    return 0;
}

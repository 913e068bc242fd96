// The replay of a recorded robot run: a protocol file (*.pro) replayed
// through CompareAction. Input: one byte choosing the list mode and start
// image, the protocol, then optionally a zero byte and the action lines the
// program performs (without them, the protocol's own lines are performed).
#include "FuzzCommon.h"
#include "TyxAiboSimulation.h"
#include "quol.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool images = [] {
        // One recorded camera image beside the protocol.
        TyxDIBitmap24 image(176, 144);
        return image.WriteBmp((fuzz::Folder() + "image000.bmp").c_str()) == 1;
    }();
    if (!images || size < 1)
        return 0;
    const int mode = data[0] % 3;
    const int startImage = (data[0] / 3) % 3 - 1; // -1, 0 or 1
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t zero = rest.find('\0');
    const std::string protocol = rest.substr(0, zero);
    const std::string actions = zero == std::string::npos ? protocol : rest.substr(zero + 1);
    const std::string path =
        fuzz::WriteInput(reinterpret_cast<const std::uint8_t*>(protocol.data()), protocol.size(), "lauf.pro");

    TyxAiboSimulation sim;
    TyxDIBitmap24 image;
    try {
        if (!sim.Simulation(path.c_str(), startImage, mode))
            return 0;
        std::istringstream lines(actions);
        std::string line;
        for (int n = 0; n < 64 && std::getline(lines, line); ++n) {
            if (line.rfind("UpdateImage", 0) == 0)
                sim.GetImg(&image);
            sim.CompareAction(line.c_str());
        }
        sim.CompareAction("Disconnect");
    } catch (TyxException&) {
    }
    return 0;
}

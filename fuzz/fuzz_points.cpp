// Point files (*.pkt): Get_xyP_pix on any bytes.
#include "FuzzCommon.h"
#include "quol.h"
#include "TyxProjective.h"

// Feeds the input to Get_xyP_pix as a file, with zeroed four-element coordinate arrays; a
// TyxException counts as a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "input.pkt");
    int xs[4] = {}, ys[4] = {}, x5 = 0, y5 = 0;
    try {
        Get_xyP_pix(path.c_str(), xs, ys, &x5, &y5);
    } catch (TyxException&) {
    }
    return 0;
}

// Point files (*.pkt): five lines of "x y".
#include "TyxProjective.h"

#include "Paths.h"
#include "Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Leading decimal integer of a word (0 when it has none), limited to int.
int leadingInt(const std::string& word)
{
    errno = 0;
    const long v = std::strtol(word.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// The first two words of the next line, whatever its length; false at the end.
bool readPair(std::istream& in, int& x, int& y)
{
    std::string line;
    if (!std::getline(in, line))
        return false;
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    x = leadingInt(first);
    y = leadingInt(second);
    return true;
}

bool openPointFile(const char* fileName, std::ifstream& in)
{
    if (fileName) {
        const std::string native = quol::NativePath(fileName);
        // Only a file: a pipe would block the opening, a device never ends.
        if (quol::IsRegularFile(native))
            in.open(native);
        if (in.is_open())
            return true;
    }
    std::string chosen;
    if (!quol::ChooseFile(nullptr, true, "Bilddatei (*.pkt)", "*.pkt", "..\\Daten", "Öffnen...", 255, chosen))
        return false;
    const std::string native = quol::NativePath(chosen.c_str());
    if (quol::IsRegularFile(native))
        in.open(native);
    return in.is_open();
}

} // namespace

int Get_xyP_pix(const char* fileName, int* xs, int* ys, int* x5, int* y5)
{
    std::ifstream in;
    if (!openPointFile(fileName, in))
        return 0;
    for (int i = 0; i < 4; ++i)
        if (!readPair(in, xs[i], ys[i]))
            return 0;
    return readPair(in, *x5, *y5) ? 1 : 0;
}

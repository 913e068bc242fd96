// The 2D transformation lesson's punkte.dat: read, listed, and drawn where it
// fits, as the lesson does before its first matrix.
#include "FuzzCommon.h"
#include "Transform2dDemo.h"

#include <filesystem>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The lesson reads "..\daten\punkte.dat" from its program folder.
    static TransformLesson* lesson = [] {
        std::filesystem::create_directories(fuzz::Folder() + "bin");
        std::filesystem::create_directories(fuzz::Folder() + "daten");
        if (chdir((fuzz::Folder() + "bin").c_str()) != 0)
            std::abort();
        return new TransformLesson;
    }();
    fuzz::WriteInput(data, size, "daten/punkte.dat");
    try {
        TyxListBox list("Punkte");
        if (lesson->ReadPoints() == TransformLesson::PointsRead::Ok) {
            lesson->ListPoints(list);
            if (lesson->PointsInside())
                lesson->DrawSquare(0);
        }
    } catch (TyxException&) {
    }
    return 0;
}

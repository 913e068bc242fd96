// One camera image packet of the robot, stored exactly as it arrives on the
// telemetry channel (31700 bytes). Each plane packs 8 samples of 5 bits into
// 5 bytes, least significant bits first; a sample s stands for s * 8.
#pragma once

#include <cstdint>

struct TyxYuv10 {
    enum : int {
        kPacketBytes = 31700,
        kWidth = 176,
        kHeight = 144,
        kYPlaneBytes = 15840, // 176 x 144 samples
        kUVPlaneBytes = 7920, // 88 x 144 samples, one per pixel pair
    };
    static constexpr std::uint32_t kFormatWord = 0x05010010;

    std::uint32_t formatWord; // little-endian on the wire
    unsigned char reserved[16];
    unsigned char yPlane[kYPlaneBytes];
    unsigned char uPlane[kUVPlaneBytes];
    unsigned char vPlane[kUVPlaneBytes];

    // The format word read as the little-endian number it is on the wire.
    std::uint32_t FormatWordValue() const
    {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&formatWord);
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24;
    }
};

static_assert(sizeof(TyxYuv10) == TyxYuv10::kPacketBytes, "camera packet layout");

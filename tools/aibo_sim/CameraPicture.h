// A camera packet as a colour picture, decoded by the same rules a program's
// robot object uses, so that the view shows the pixels a program receives.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace aibo_sim {

constexpr int kCameraWidth = 176, kCameraHeight = 144;
constexpr std::size_t kCameraPacketBytes = 31700;

// trunc(v), plus 1 when the first decimal of v is 5 or more.
inline int CameraRounded(float v)
{
    const int tenths = static_cast<int>(10.0f * v);
    return static_cast<int>(v) + (tenths % 10 >= 5 ? 1 : 0);
}

inline int CameraSample(const unsigned char* plane, int index)
{
    const unsigned char* group = plane + index / 8 * 5;
    std::uint64_t bits = 0;
    for (int k = 0; k < 5; ++k)
        bits |= static_cast<std::uint64_t>(group[k]) << (8 * k);
    return static_cast<int>((bits >> (5 * (index % 8))) & 31);
}

// A null image for anything but a whole packet.
inline QImage CameraPicture(const unsigned char* packet, std::size_t size)
{
    if (!packet || size < kCameraPacketBytes)
        return QImage();
    const unsigned char* yPlane = packet + 20;
    const unsigned char* uPlane = yPlane + 15840;
    const unsigned char* vPlane = uPlane + 7920;
    QImage picture(kCameraWidth, kCameraHeight, QImage::Format_RGB888);
    auto limit = [](int n) { return n < 0 ? 0 : n > 255 ? 255 : n; };
    for (int y = 0; y < kCameraHeight; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < kCameraWidth; ++x) {
            const float yv = static_cast<float>(CameraSample(yPlane, y * kCameraWidth + x) * 8);
            const float uc = static_cast<float>(CameraSample(uPlane, y * (kCameraWidth / 2) + x / 2) * 8) - 128.0f;
            const float vc = static_cast<float>(CameraSample(vPlane, y * (kCameraWidth / 2) + x / 2) * 8) - 128.0f;
            const float r = yv + 1.4075f * vc;
            const float g = yv - 0.3455f * uc - 0.7169f * vc;
            const float b = yv + 1.779f * uc;
            row[3 * x] = static_cast<uchar>(limit(CameraRounded(r)));
            row[3 * x + 1] = static_cast<uchar>(limit(CameraRounded(g)));
            row[3 * x + 2] = static_cast<uchar>(limit(CameraRounded(b)));
        }
    }
    return picture;
}

// FNV-1a over the bytes: how the view names a packet in its report.
inline std::uint32_t PacketChecksum(const unsigned char* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace aibo_sim

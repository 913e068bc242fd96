// The camera side of TyxAibo: a camera packet (live) or a recorded colour
// image (replay) becomes the colour image and the nine channel images.
#include "TyxAibo.h"

#include "AiboText.h"
#include "TyxException.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kW = TyxYuv10::kWidth;
constexpr int kH = TyxYuv10::kHeight;
// Live frames carry a strip of camera-internal data in the bottom row.
constexpr int kMaskWidth = 16;

std::string NoCameraImage(int number)
{
    return quol::Format("Abbruch der Simulation!\n*Bild image%03d.bmp ist kein Kamerabild mit %d x %d Bildpunkten!*",
                        number, kW, kH);
}

// What one pixel of a live frame becomes, for each of the 32 x 32 x 32
// combinations of its 5-bit Y, U and V samples: the conversion is done once
// per combination instead of once per pixel, with the same results.
struct LivePixel {
    BYTE b, g, r, hue, sat, val, unused1, unused2; // eight bytes: one load
};
constexpr int kCombinations = 32 * 32 * 32;
inline int Combination(int y8, int u8, int v8) { return (y8 >> 3) << 10 | (u8 >> 3) << 5 | (v8 >> 3); }

inline std::uint64_t Bits40(const unsigned char* p)
{
    return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 | std::uint64_t(p[3]) << 24 |
           std::uint64_t(p[4]) << 32;
}

struct RowOut {
    BYTE *rgb, *r, *g, *b, *y, *u, *v, *hue, *sat, *val;
};

// One image row straight from the packed planes (176 Y samples in 110
// bytes, 88 U and 88 V samples in 55 bytes each), 16 pixels at a time;
// the smallest samples seen are kept in mins.
void DecodeRow(const unsigned char* yb, const unsigned char* ub, const unsigned char* vb, const LivePixel* lut,
               const RowOut& o, int mins[3])
{
    int minY = mins[0], minU = mins[1], minV = mins[2];
    for (int k = 0; k < kW / 16; ++k) {
        const std::uint64_t y0 = Bits40(yb + 10 * k), y1 = Bits40(yb + 10 * k + 5);
        const std::uint64_t u = Bits40(ub + 5 * k), v = Bits40(vb + 5 * k);
        BYTE ys[16], us[16], vs[16];
        std::uint64_t entry[16];
        for (int i = 0; i < 16; ++i) {
            const int yi = static_cast<int>(((i < 8 ? y0 : y1) >> (5 * (i & 7))) & 31);
            const int ui = static_cast<int>((u >> (5 * (i >> 1))) & 31);
            const int vi = static_cast<int>((v >> (5 * (i >> 1))) & 31);
            minY = yi < minY ? yi : minY;
            minU = ui < minU ? ui : minU;
            minV = vi < minV ? vi : minV;
            ys[i] = static_cast<BYTE>(yi << 3);
            us[i] = static_cast<BYTE>(ui << 3);
            vs[i] = static_cast<BYTE>(vi << 3);
            std::memcpy(&entry[i], &lut[yi << 10 | ui << 5 | vi], 8);
        }
        const int x0 = 16 * k;
        std::memcpy(o.y + x0, ys, 16);
        std::memcpy(o.u + x0, us, 16);
        std::memcpy(o.v + x0, vs, 16);
        // The colour pixel as one 4-byte store (blue, green, red and a byte
        // the next pixel overwrites); the row's last pixel gets three bytes.
        BYTE* rgb = o.rgb + 3 * x0;
        const bool lastChunk = x0 + 16 == kW;
        for (int i = 0; i < 15; ++i)
            std::memcpy(rgb + 3 * i, &entry[i], 4);
        std::memcpy(rgb + 45, &entry[15], lastChunk ? 3 : 4);
        // The six channels from the sixteen entries: a byte transpose.
        for (int half = 0; half < 2; ++half) {
            const std::uint64_t* e = entry + 8 * half;
            const int x = x0 + 8 * half;
#ifdef __SSE2__
            const __m128i a0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 1)));
            const __m128i a1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 2)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 3)));
            const __m128i a2 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 4)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 5)));
            const __m128i a3 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 6)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e + 7)));
            const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
            const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
            const __m128i bg = _mm_unpacklo_epi32(b0, b2);  // blue, green
            const __m128i rh = _mm_unpackhi_epi32(b0, b2);  // red, hue
            const __m128i sv = _mm_unpacklo_epi32(b1, b3);  // saturation, value
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o.b + x), bg);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o.g + x), _mm_srli_si128(bg, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o.r + x), rh);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o.hue + x), _mm_srli_si128(rh, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o.sat + x), sv);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o.val + x), _mm_srli_si128(sv, 8));
#else
            for (int i = 0; i < 8; ++i) {
                LivePixel p;
                std::memcpy(&p, &e[i], 8);
                o.b[x + i] = p.b;
                o.g[x + i] = p.g;
                o.r[x + i] = p.r;
                o.hue[x + i] = p.hue;
                o.sat[x + i] = p.sat;
                o.val[x + i] = p.val;
            }
#endif
        }
    }
    mins[0] = minY;
    mins[1] = minU;
    mins[2] = minV;
}

} // namespace

// 1 when the first decimal of v is 5 or more (v >= 0); negative values get 0,
// so adding it and truncating rounds half up and truncates negatives.
int TyxAibo::Round(float v)
{
    const int tenths = static_cast<int>(10.0f * v);
    return tenths % 10 >= 5 ? 1 : 0;
}

int TyxAibo::Rounded(float v)
{
    return static_cast<int>(v) + Round(v);
}

unsigned char TyxAibo::Limit(int& n)
{
    if (n < 0)
        n = 0;
    else if (n > 255)
        n = 255;
    return static_cast<unsigned char>(n);
}

float TyxAibo::Maxi(float a, float b, float c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
float TyxAibo::Mini(float a, float b, float c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

void TyxAibo::Expand5(unsigned char* dst, const unsigned char* src, bool halfWidth)
{
    // Each 5 bytes, read as one 40-bit little-endian number, hold 8 samples
    // of 5 bits; every sample is written as sample * 8 (twice when halfWidth).
    const int bytes = halfWidth ? TyxYuv10::kUVPlaneBytes : TyxYuv10::kYPlaneBytes;
    for (int i = 0; i < bytes; i += 5) {
        const std::uint64_t bits = std::uint64_t(src[i]) | std::uint64_t(src[i + 1]) << 8 |
                                   std::uint64_t(src[i + 2]) << 16 | std::uint64_t(src[i + 3]) << 24 |
                                   std::uint64_t(src[i + 4]) << 32;
        unsigned char samples[16];
        if (halfWidth) {
            for (int k = 0; k < 8; ++k)
                samples[2 * k] = samples[2 * k + 1] = static_cast<unsigned char>(((bits >> (5 * k)) & 31) << 3);
            std::memcpy(dst, samples, 16);
            dst += 16;
        } else {
            for (int k = 0; k < 8; ++k)
                samples[k] = static_cast<unsigned char>(((bits >> (5 * k)) & 31) << 3);
            std::memcpy(dst, samples, 8);
            dst += 8;
        }
    }
}

void TyxAibo::RGBToHSV(float r, float g, float b, float* h, float* s, float* v)
{
    auto unit = [](float c) {
        c /= 255.0f;
        return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    };
    r = unit(r);
    g = unit(g);
    b = unit(b);
    const float max = Maxi(r, g, b);
    const float min = Mini(r, g, b);
    *v = max;
    if (max == 0.0f) {
        *s = 0.0f;
        *h = -1.0f;
        return;
    }
    *s = (max - min) / max;
    const float d = max - min;
    float hue = 0.0f;
    if (d != 0.0f) {
        if (max == r)
            hue = (g - b) / d;
        else if (max == g)
            hue = 2.0f + (b - r) / d;
        else
            hue = 4.0f + (r - g) / d;
    }
    hue *= 60.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    *h = hue;
}

void TyxAibo::HSVPixels(float r, float g, float b, BYTE& hp, BYTE& sp, BYTE& vp)
{
    float h, s, v;
    RGBToHSV(r, g, b, &h, &s, &v);
    auto rounded = [this](float f) {
        int n = Rounded(f);
        return Limit(n);
    };
    if (h == -1.0f) {
        hp = 0;
        sp = 0;
        vp = rounded(v);
        return;
    }
    hp = rounded(h * 255.0f / 360.0f);
    sp = rounded(s * 255.0f);
    vp = rounded(v * 255.0f);
}

void TyxAibo::StoreHSV(int x, int y, float r, float g, float b)
{
    BYTE h, s, v;
    HSVPixels(r, g, b, h, s, v);
    m_hue.SetP(x, y, h);
    m_sat.SetP(x, y, s);
    m_val.SetP(x, y, v);
}

int TyxAibo::UpdateImage()
{
    if (!m_bConnected) {
        Report(20072, "UpdateImage");
        return -1;
    }
    int result;
    m_bNewImage = false;
    if (m_simulation.GetSimuStatus()) {
        // A recorded image that cannot be read ends the replay here, before
        // anything is compared with the number of the image it did not load.
        const int number = m_simulation.GetNumLoadedImg() + 1;
        bool loaded = false;
        try {
            loaded = m_simulation.GetImg(&m_rgb);
        } catch (TyxException&) {
            if (m_simulation.IsFinished())
                throw; // a missing file: the replay's own end
            // otherwise the reader refused the file with error reporting on
        }
        if (!loaded) {
            m_rgb.ReAlloc(kW, kH);
            m_simulation.Finish(NoCameraImage(number).c_str(), "Abbruch");
        }
        result = m_simulation.GetNumLoadedImg();
        m_simulation.CompareAction(quol::Format("UpdateImage %d", result).c_str());
        ReplayImage();
        m_bNewImage = loaded;
    } else {
        if (FetchPacket()) {
            LiveImage();
            m_bNewImage = true;
        }
        result = m_nImageCounter++;
    }
    // An image that could not be saved has ended the recording: its line
    // would name a file that is not there.
    if (m_simulation.GetProtoStatus() && m_simulation.SaveImg(&m_rgb))
        m_simulation.WriteAction(quol::Format("UpdateImage %d", m_simulation.GetNumSavedImg()).c_str());
    return result;
}

bool TyxAibo::FetchPacket()
{
    // The second packet received is decoded (the first may be stale); ten
    // failed fetches in all end the fetching, and so does the call's bound,
    // however the camera paces its answers. A packet lands in m_incoming
    // and is taken over only when complete, so a connection that drops
    // halfway leaves the last frame intact. A channel that gave no answer at
    // all (time-out, closed, an answer cut off by the bound) is not asked
    // again until the next Connect.
    if (m_bCameraDead)
        return false;
    int failures = 0, received = 0;
    m_telemetry.SetCallDeadline(TyxAiboConnection::NowMs() + quol::RobotMs(kUpdateImageMs));
    try {
        while (received < 2 && failures < 10) {
            if (m_telemetry.GetImageYUV10(*m_incoming)) {
                std::memcpy(&m_yuvPacket, m_incoming.get(), sizeof m_yuvPacket);
                ++received;
                continue;
            }
            ++failures;
            if (m_telemetry.OutOfTime())
                break;
            if (m_telemetry.LastReceiveFailed() || !m_telemetry.IsOpen()) {
                // The rest of a cut answer may still come: out of step for good.
                m_telemetry.Disconnect();
                m_bCameraDead = true;
                break;
            }
        }
    } catch (TyxEndMainException&) {
        m_telemetry.SetCallDeadline(-1);
        m_bEnding = true;
        throw;
    }
    m_telemetry.SetCallDeadline(-1);
    return received > 0;
}

void TyxAibo::LiveImage()
{
    // Every combination of 5-bit samples converted once, by the same rules.
    static const std::vector<LivePixel> table = [this] {
        std::vector<LivePixel> t(kCombinations);
        for (int ys = 0; ys < 32; ++ys)
            for (int us = 0; us < 32; ++us)
                for (int vs = 0; vs < 32; ++vs) {
                    const float yv = static_cast<float>(ys * 8);
                    const float uc = static_cast<float>(us * 8) - 128.0f;
                    const float vc = static_cast<float>(vs * 8) - 128.0f;
                    const float r = yv + 1.4075f * vc;
                    const float g = yv - 0.3455f * uc - 0.7169f * vc;
                    const float b = yv + 1.779f * uc;
                    LivePixel& p = t[Combination(ys * 8, us * 8, vs * 8)];
                    p.unused1 = p.unused2 = 0;
                    HSVPixels(r, g, b, p.hue, p.sat, p.val);
                    int ri = Rounded(r), gi = Rounded(g), bi = Rounded(b);
                    p.r = Limit(ri);
                    p.g = Limit(gi);
                    p.b = Limit(bi);
                }
        return t;
    }();

    if (m_rgb.Width() != kW || m_rgb.Height() != kH)
        m_rgb.ReAlloc(kW, kH);
    // Rows are stored bottom-up: image row y + 1 lies one stride below row y.
    const long rgbStride = m_rgb.GetStride(), stride = m_r.GetStride();
    BYTE* const rgb0 = m_rgb.Row(0);
    BYTE* const rows0[9] = {m_r.Row(0), m_g.Row(0), m_b.Row(0), m_y.Row(0), m_u.Row(0),
                            m_v.Row(0), m_hue.Row(0), m_sat.Row(0), m_val.Row(0)};
    int mins[3] = {31, 31, 31};
    for (int y = 0; y < kH; ++y) {
        const long off = -y * stride;
        const RowOut out = {rgb0 - y * rgbStride, rows0[0] + off, rows0[1] + off, rows0[2] + off, rows0[3] + off,
                            rows0[4] + off,       rows0[5] + off, rows0[6] + off, rows0[7] + off, rows0[8] + off};
        DecodeRow(m_yuvPacket.yPlane + y * (TyxYuv10::kYPlaneBytes / kH),
                  m_yuvPacket.uPlane + y * (TyxYuv10::kUVPlaneBytes / kH),
                  m_yuvPacket.vPlane + y * (TyxYuv10::kUVPlaneBytes / kH), table.data(), out, mins);
    }
    const BYTE minY = static_cast<BYTE>(mins[0] << 3), minU = static_cast<BYTE>(mins[1] << 3),
               minV = static_cast<BYTE>(mins[2] << 3);
    for (int x = 0; x < kMaskWidth; ++x) {
        const int y = kH - 1;
        m_rgb.SetP(x, y, RGBTRIPLE{0, 0, 0});
        m_r.SetP(x, y, 0);
        m_g.SetP(x, y, 0);
        m_b.SetP(x, y, 0);
        m_y.SetP(x, y, minY);
        m_u.SetP(x, y, minU);
        m_v.SetP(x, y, minV);
    }
}

void TyxAibo::ReplayImage()
{
    // A recorded image that could not be read, or one of another size,
    // cannot stand for a camera image.
    if (m_rgb.Width() != kW || m_rgb.Height() != kH) {
        const int number = m_simulation.GetNumLoadedImg();
        m_rgb.ReAlloc(kW, kH);
        m_simulation.Finish(NoCameraImage(number).c_str(), "Abbruch");
    }
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const RGBTRIPLE c = m_rgb.GetP(x, y);
            m_r.SetP(x, y, c.rgbtRed);
            m_g.SetP(x, y, c.rgbtGreen);
            m_b.SetP(x, y, c.rgbtBlue);
            const float r = c.rgbtRed, g = c.rgbtGreen, b = c.rgbtBlue;
            const float yf = 0.29899f * r + 0.58701f * g + 0.114f * b;
            const float uf = (b - yf) / 1.779f;
            const float vf = (r - yf) / 1.4075f;
            int yi = Rounded(yf);
            int ui = Rounded(uf) + 128;
            int vi = Rounded(vf) + 128;
            m_y.SetP(x, y, Limit(yi));
            m_u.SetP(x, y, Limit(ui));
            m_v.SetP(x, y, Limit(vi));
            StoreHSV(x, y, r, g, b);
        }
    }
}

TyxDIBitmap24 TyxAibo::GetRGB24() { return m_rgb; }
TyxDIBitmap TyxAibo::GetY() { return m_y; }
TyxDIBitmap TyxAibo::GetU() { return m_u; }
TyxDIBitmap TyxAibo::GetV() { return m_v; }
TyxDIBitmap TyxAibo::GetR() { return m_r; }
TyxDIBitmap TyxAibo::GetG() { return m_g; }
TyxDIBitmap TyxAibo::GetB() { return m_b; }
TyxDIBitmap TyxAibo::GetHue() { return m_hue; }
TyxDIBitmap TyxAibo::GetSaturation() { return m_sat; }
TyxDIBitmap TyxAibo::GetValue() { return m_val; }

// The camera side of TyxAibo: a camera packet (live) or a recorded colour
// image (replay) becomes the colour image and the nine channel images.
#include "TyxAibo.h"

#include "AiboText.h"
#include "TyxException.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kW = TyxYuv10::kWidth;
constexpr int kH = TyxYuv10::kHeight;
constexpr int kPixels = kW * kH;
// Live frames carry a strip of camera-internal data in the bottom row.
constexpr int kMaskWidth = 16;

// What one pixel of a live frame becomes, for each of the 32 x 32 x 32
// combinations of its 5-bit Y, U and V samples: the conversion is done once
// per combination instead of once per pixel, with the same results.
struct LivePixel {
    BYTE r, g, b, hue, sat, val;
};
constexpr int kCombinations = 32 * 32 * 32;
inline int Combination(int y8, int u8, int v8) { return (y8 >> 3) << 10 | (u8 >> 3) << 5 | (v8 >> 3); }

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
    const int bytes = halfWidth ? TyxYuv10::kUVPlaneBytes : TyxYuv10::kYPlaneBytes;
    for (int i = 0; i < bytes; i += 5) {
        const unsigned char* b = src + i;
        const unsigned char samples[8] = {
            static_cast<unsigned char>(b[0] & 0x1F),
            static_cast<unsigned char>((b[0] >> 5) | ((b[1] & 0x03) << 3)),
            static_cast<unsigned char>((b[1] >> 2) & 0x1F),
            static_cast<unsigned char>((b[1] >> 7) | ((b[2] & 0x0F) << 1)),
            static_cast<unsigned char>((b[2] >> 4) | ((b[3] & 0x01) << 4)),
            static_cast<unsigned char>((b[3] >> 1) & 0x1F),
            static_cast<unsigned char>((b[3] >> 6) | ((b[4] & 0x07) << 2)),
            static_cast<unsigned char>(b[4] >> 3),
        };
        for (unsigned char s : samples) {
            *dst++ = static_cast<unsigned char>(s * 8);
            if (halfWidth)
                *dst++ = static_cast<unsigned char>(s * 8);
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
        const bool loaded = m_simulation.GetImg(&m_rgb);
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
    if (m_simulation.GetProtoStatus()) {
        m_simulation.SaveImg(&m_rgb);
        m_simulation.WriteAction(quol::Format("UpdateImage %d", m_simulation.GetNumSavedImg()).c_str());
    }
    return result;
}

bool TyxAibo::FetchPacket()
{
    // The second packet received is decoded (the first may be stale); ten
    // failed fetches in all end the fetching. A packet lands in m_incoming
    // and is taken over only when complete, so a connection that drops
    // halfway leaves the last frame intact. A channel that gave no answer at
    // all (time-out, closed) is not asked again until the next Connect.
    if (m_bCameraDead)
        return false;
    int failures = 0, received = 0;
    try {
        while (received < 2 && failures < 10) {
            if (m_telemetry.GetImageYUV10(*m_incoming)) {
                std::memcpy(&m_yuvPacket, m_incoming.get(), sizeof m_yuvPacket);
                ++received;
                continue;
            }
            ++failures;
            if (m_telemetry.LastReceiveFailed() || !m_telemetry.IsOpen()) {
                m_bCameraDead = true;
                break;
            }
        }
    } catch (TyxEndMainException&) {
        m_bEnding = true;
        throw;
    }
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
    unsigned char ys[kPixels], us[kPixels], vs[kPixels];
    Expand5(ys, m_yuvPacket.yPlane, false);
    Expand5(us, m_yuvPacket.uPlane, true);
    Expand5(vs, m_yuvPacket.vPlane, true);

    unsigned char minY = ys[0], minU = us[0], minV = vs[0];
    for (int y = 0; y < kH; ++y) {
        BYTE* rgb = m_rgb.Row(y);
        BYTE *r = m_r.Row(y), *g = m_g.Row(y), *b = m_b.Row(y);
        BYTE *yr = m_y.Row(y), *ur = m_u.Row(y), *vr = m_v.Row(y);
        BYTE *hue = m_hue.Row(y), *sat = m_sat.Row(y), *val = m_val.Row(y);
        const unsigned char *yp = ys + kW * y, *up = us + kW * y, *vp = vs + kW * y;
        for (int x = 0; x < kW; ++x) {
            minY = yp[x] < minY ? yp[x] : minY;
            minU = up[x] < minU ? up[x] : minU;
            minV = vp[x] < minV ? vp[x] : minV;
            const LivePixel& p = table[Combination(yp[x], up[x], vp[x])];
            r[x] = p.r;
            g[x] = p.g;
            b[x] = p.b;
            rgb[3 * x] = p.b;
            rgb[3 * x + 1] = p.g;
            rgb[3 * x + 2] = p.r;
            hue[x] = p.hue;
            sat[x] = p.sat;
            val[x] = p.val;
        }
        std::memcpy(yr, yp, kW);
        std::memcpy(ur, up, kW);
        std::memcpy(vr, vp, kW);
    }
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
        m_simulation.Finish(
            quol::Format("Abbruch der Simulation!\n*Bild image%03d.bmp ist kein Kamerabild mit %d x %d Bildpunkten!*",
                         number, kW, kH)
                .c_str(),
            "Abbruch");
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

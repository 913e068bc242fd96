/*
 * Converts text between CP1252 bytes and UTF-8, going through single code points in both
 * directions. Cp1252ToUtf8 looks bytes up in kHigh and undoes carried escapes; the two opposite
 * functions share forEachCodePoint and toCp1252 and differ in what they do with a letter CP1252
 * lacks. The escape format is written in PathToCp1252 and read in carriedLetter, so a change to
 * one needs the same change in the other.
 */
#include "Text.h"

#include <cstdio>

namespace quol {
namespace {

// Code points of the bytes 0x80..0x9F; 0 marks the five unassigned ones.
constexpr char32_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The lead byte tells the length, and each following byte carries six bits. 0x20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, which gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr unsigned char kCarried = 0x81; // unassigned in CP1252

// The letter of a carried escape at p (0x81, hex digits, ';'); its length, or 0.
std::size_t carriedLetter(const unsigned char* p, char32_t& letter)
{
    if (*p != kCarried)
        return 0;
    // Six digits are enough for 0x10FFFF. The text's closing zero is no digit and stops the loop,
    // so nothing behind the end is read. For 0x81 "416;" the loop stops with n = 4 and c = 0x416,
    // and the length returned is 5.
    std::size_t n = 1;
    char32_t c = 0;
    for (; n <= 6; ++n) {
        const unsigned char h = p[n];
        const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
        if (digit < 0)
            break;
        c = c * 16 + static_cast<char32_t>(digit);
    }
    // Surrogates and values past 0x10FFFF are refused because they have no UTF-8 form. A refused
    // sequence is then converted byte by byte as ordinary text.
    if (n == 1 || p[n] != ';' || c < 0x80 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    letter = c;
    return n + 1;
}

char toCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // The five unassigned bytes travel as their C1 code points both ways.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0)
        return static_cast<char>(c);
    // A zero entry cannot match here, since code point 0 has already returned above.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

std::string Cp1252ToUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char32_t c = *p;
        if (const std::size_t n = carriedLetter(p, c)) {
            appendUtf8(out, c);
            // The loop's own ++p takes the last byte of the escape.
            p += n - 1;
            continue;
        }
        if (c >= 0x80 && c < 0xA0)
            c = kHigh[c - 0x80] ? kHigh[c - 0x80] : c; // unassigned bytes keep their C1 code point
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Walks UTF-8 text: each code point, or -1 for a byte that is no well-formed one.
template <class Emit>
void forEachCodePoint(const std::string& utf8, Emit emit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t c = *p;
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // A sequence of extra + 1 bytes must end inside the text: with extra = 2, p + 2 has to lie
        // before end. This comes before the reads of p[i] below.
        if (extra < 0 || p + extra >= end + (extra ? 0 : 1)) {
            emit(static_cast<char32_t>(-1));
            ++p;
            continue;
        }
        bool wellFormed = true;
        for (int i = 1; i <= extra; ++i)
            wellFormed = wellFormed && (p[i] & 0xC0) == 0x80;
        if (!wellFormed) {
            emit(static_cast<char32_t>(-1));
            // Moving on by one byte lets the walk pick up again at the next lead byte.
            ++p;
            continue;
        }
        // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two
        // or three following bytes. ASCII is left out, as 0x3F would cut off its bit 6.
        if (extra)
            c &= (0x3F >> extra);
        for (int i = 1; i <= extra; ++i)
            c = (c << 6) | (p[i] & 0x3F);
        p += extra + 1;
        emit(c);
    }
}

} // namespace

std::string Utf8ToCp1252(const std::string& utf8)
{
    std::string out;
    forEachCodePoint(utf8, [&out](char32_t c) { out += c == static_cast<char32_t>(-1) ? '?' : toCp1252(c); });
    return out;
}

std::string PathToCp1252(const std::string& utf8)
{
    std::string out;
    forEachCodePoint(utf8, [&out](char32_t c) {
        if (c == static_cast<char32_t>(-1)) {
            out += '?';
            return;
        }
        const char b = toCp1252(c);
        // A '?' from toCp1252 is real only when the letter itself was one. Code point 0x81 is
        // escaped too, as 0x81 "81;", so that a bare marker byte is not mistaken for the start of
        // an escape.
        if ((b != '?' || c == '?') && static_cast<unsigned char>(b) != kCarried) {
            out += b;
            return;
        }
        char code[16];
        std::snprintf(code, sizeof code, "%X;", static_cast<unsigned>(c));
        out += static_cast<char>(kCarried);
        out += code;
    });
    return out;
}

} // namespace quol

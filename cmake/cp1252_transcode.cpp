// cp1252_transcode IN OUT: copies a UTF-8 C++ source, turning the text of every
// ordinary (narrow) string and character literal into Windows code page 1252.
// This is what gcc's -fexec-charset=CP1252 does; compilers without that option
// compile the copy instead and pass the bytes through. Comments, identifiers,
// #include names and u8/u/U/L literals stay exactly as written. The copy
// starts with a #line directive, so diagnostics, __FILE__ and debug
// information name the original file with its own line numbers.
//
// A letter that CP1252 cannot hold in a narrow literal is an error (as with
// gcc), reported as FILE:LINE.
//
// Kept free of non-ASCII text itself: it is built before anything is transcoded.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Code points of the bytes 0x80..0x9F in CP1252; 0 where the code page has none.
const unsigned kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                            0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

int ToCp1252(unsigned cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

struct Transcoder {
    std::string in, out, file, error;
    std::size_t pos = 0;
    int line = 1;

    bool Fail(const std::string& what)
    {
        if (error.empty())
            error = file + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    // Decodes one UTF-8 sequence at pos; returns the code point or -1.
    long Decode(std::size_t& length) const
    {
        const unsigned char c = static_cast<unsigned char>(in[pos]);
        const int n = c >= 0xF5 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
        if (n < 0 || pos + std::size_t(n) >= in.size())
            return -1;
        unsigned long cp = c & (0x3F >> n);
        for (int i = 1; i <= n; ++i) {
            const unsigned char t = static_cast<unsigned char>(in[pos + i]);
            if ((t & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (t & 0x3F);
        }
        static const unsigned long kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        length = std::size_t(n) + 1;
        return long(cp);
    }

    bool Letter(unsigned long cp)
    {
        const int b = ToCp1252(unsigned(cp));
        if (b < 0) {
            char hex[24];
            std::snprintf(hex, sizeof hex, "U+%04lX", cp);
            return Fail(std::string("the letter ") + hex + " has no form in code page 1252");
        }
        if (b < 0x80) {
            out += char(b);
        } else {
            // Octal: at most three digits, so a following digit is never swallowed.
            char oct[8];
            std::snprintf(oct, sizeof oct, "\\%03o", unsigned(b));
            out += oct;
        }
        return true;
    }

    // The text of a narrow literal up to its closing quote (pos is after the opening one).
    bool NarrowBody(char quote)
    {
        const std::size_t start = pos, written = out.size();
        while (pos < in.size()) {
            const unsigned char c = static_cast<unsigned char>(in[pos]);
            if (c == '\n') {
                // Not a literal after all (an apostrophe in #error text): left as written.
                out.resize(written);
                out.append(in, start, pos - start);
                return true;
            }
            if (c == static_cast<unsigned char>(quote)) {
                out += in[pos++];
                return true;
            }
            if (c == '\\' && pos + 1 < in.size()) {
                const char e = in[pos + 1];
                if (e == 'u' || e == 'U') {
                    const std::size_t digits = e == 'u' ? 4 : 8;
                    const std::string hex = in.substr(pos + 2, digits);
                    if (hex.size() == digits && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                        pos += 2 + digits;
                        if (!Letter(std::strtoul(hex.c_str(), nullptr, 16)))
                            return false;
                        continue;
                    }
                }
                if (e == '\n')
                    ++line;
                if (static_cast<unsigned char>(e) < 0x80) {
                    out.append(in, pos, 2);
                    pos += 2;
                    continue;
                }
                out += in[pos++]; // a backslash before a letter: the compiler judges it
                continue;
            }
            if (c < 0x80) {
                out += in[pos++];
                continue;
            }
            std::size_t length = 0;
            const long cp = Decode(length);
            if (cp < 0)
                return Fail("the file is not valid UTF-8");
            pos += length;
            if (!LetterRaw(static_cast<unsigned long>(cp)))
                return false;
        }
        return true;
    }

    // A letter written as itself stays one byte in the copy (columns stay close).
    bool LetterRaw(unsigned long cp)
    {
        const int b = ToCp1252(unsigned(cp));
        if (b < 0)
            return Letter(cp);
        out += char(b);
        return true;
    }

    // R"delim( ... )delim" (pos is after the opening quote).
    bool RawBody(bool narrow)
    {
        const std::size_t open = in.find('(', pos);
        if (open == std::string::npos || open - pos > 16)
            return Fail("malformed raw string literal");
        const std::string close = ")" + in.substr(pos, open - pos) + "\"";
        const std::size_t end = in.find(close, open);
        if (end == std::string::npos)
            return Fail("unterminated raw string literal");
        const std::size_t stop = end + close.size();
        while (pos < stop) {
            const unsigned char c = static_cast<unsigned char>(in[pos]);
            if (c == '\n')
                ++line;
            if (c < 0x80 || !narrow) {
                out += in[pos++];
                continue;
            }
            std::size_t length = 0;
            const long cp = Decode(length);
            if (cp < 0)
                return Fail("the file is not valid UTF-8");
            pos += length;
            const int b = ToCp1252(unsigned(cp));
            if (b < 0) // no escapes in a raw literal
                return Letter(cp);
            out += char(b);
        }
        return true;
    }

    // Copies a literal with a prefix that keeps its own encoding.
    bool CopyBody(char quote)
    {
        while (pos < in.size()) {
            const char c = in[pos];
            if (c == '\n')
                return true;
            out += c;
            ++pos;
            if (c == '\\' && pos < in.size()) {
                if (in[pos] == '\n')
                    ++line;
                out += in[pos++];
            } else if (c == quote) {
                return true;
            }
        }
        return true;
    }

    static bool IdentChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    }

    // True at the start of a line whose directive names a file: #include, #include_next, #import.
    bool FileDirective() const
    {
        std::size_t p = pos;
        while (p < in.size() && (in[p] == ' ' || in[p] == '\t'))
            ++p;
        if (p >= in.size() || in[p] != '#')
            return false;
        ++p;
        while (p < in.size() && (in[p] == ' ' || in[p] == '\t'))
            ++p;
        return in.compare(p, 7, "include") == 0 || in.compare(p, 6, "import") == 0;
    }

    bool Run()
    {
        std::string word; // the identifier or number just before pos
        bool number = false;
        bool lineStart = true;
        while (pos < in.size()) {
            if (lineStart && FileDirective()) {
                const std::size_t nl = in.find('\n', pos);
                const std::size_t end = nl == std::string::npos ? in.size() : nl;
                out.append(in, pos, end - pos);
                pos = end;
                word.clear();
                continue;
            }
            lineStart = false;
            const char c = in[pos];
            if (c == '\n') {
                out += c;
                ++pos;
                ++line;
                lineStart = true;
                word.clear();
                continue;
            }
            if (c == '/' && pos + 1 < in.size() && in[pos + 1] == '/') {
                // Up to the end of the line, continued by a backslash at its end.
                while (pos < in.size() && in[pos] != '\n') {
                    if (in[pos] == '\\' && pos + 1 < in.size() && in[pos + 1] == '\n') {
                        out += "\\\n";
                        pos += 2;
                        ++line;
                        continue;
                    }
                    out += in[pos++];
                }
                word.clear();
                continue;
            }
            if (c == '/' && pos + 1 < in.size() && in[pos + 1] == '*') {
                const std::size_t end = in.find("*/", pos + 2);
                const std::size_t stop = end == std::string::npos ? in.size() : end + 2;
                for (; pos < stop; ++pos) {
                    if (in[pos] == '\n')
                        ++line;
                    out += in[pos];
                }
                word.clear();
                continue;
            }
            if (c == '"' || (c == '\'' && !number)) {
                const std::string prefix = word;
                word.clear();
                out += c;
                ++pos;
                const bool raw = c == '"' && !prefix.empty() && prefix.back() == 'R' &&
                                 (prefix == "R" || prefix == "u8R" || prefix == "uR" || prefix == "UR" || prefix == "LR");
                const std::string base = raw ? prefix.substr(0, prefix.size() - 1) : prefix;
                const bool wide = base == "u8" || base == "u" || base == "U" || base == "L";
                bool ok;
                if (raw)
                    ok = RawBody(!wide);
                else if (wide)
                    ok = CopyBody(c);
                else
                    ok = NarrowBody(c);
                if (!ok)
                    return false;
                continue;
            }
            if (IdentChar(c) || (c == '\'' && number)) {
                if (word.empty())
                    number = c >= '0' && c <= '9';
                word += c;
            } else if (c == '.' && number) {
                word += c;
            } else {
                word.clear();
                number = c == '.' && pos + 1 < in.size() && in[pos + 1] >= '0' && in[pos + 1] <= '9';
                if (number)
                    word += c;
            }
            out += c;
            ++pos;
        }
        return true;
    }
};

std::string LineName(const std::string& path)
{
    std::string quoted;
    for (char c : path) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--name")) {
        std::fprintf(stderr, "usage: cp1252_transcode IN OUT [--name SHOWN-NAME]\n");
        return 2;
    }
    std::ifstream source(argv[1], std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "cp1252_transcode: cannot read %s\n", argv[1]);
        return 1;
    }
    Transcoder t;
    t.in.assign(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
    t.file = argc == 5 ? argv[4] : argv[1];
    t.out = "#line 1 \"" + LineName(t.file) + "\"\n";
    if (!t.Run()) {
        std::fprintf(stderr, "%s\n", t.error.c_str());
        return 1;
    }
    // Written beside the target and renamed, so a build never sees half a file.
    const std::string temp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream copy(temp, std::ios::binary | std::ios::trunc);
        copy << t.out;
        copy.close();
        if (!copy) {
            std::fprintf(stderr, "cp1252_transcode: cannot write %s\n", temp.c_str());
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "cp1252_transcode: cannot write %s\n", argv[2]);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

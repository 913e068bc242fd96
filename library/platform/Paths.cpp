#include "Paths.h"

#include "Text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace quol {
namespace {

bool exists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Lower case in code page 1252, so that "ÄRGER" finds "ärger" as well.
unsigned char foldCp1252(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

bool sameIgnoringCase(const std::string& utf8a, const std::string& utf8b)
{
    const std::string a = Utf8ToCp1252(utf8a);
    const std::string b = Utf8ToCp1252(utf8b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCp1252(static_cast<unsigned char>(a[i])) != foldCp1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of `dir` whose name equals `name` ignoring case, or `name` itself.
std::string matchEntry(const std::string& dir, const std::string& name)
{
    if (name == "." || name == ".." || exists(dir.empty() ? name : dir + "/" + name))
        return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return name;
    std::string found = name;
    while (dirent* e = ::readdir(d)) {
        if (sameIgnoringCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

} // namespace

std::string NativePath(const char* path)
{
    if (!path)
        return {};
    std::string p = Cp1252ToUtf8(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || exists(p))
        return p;

    std::vector<std::string> parts;
    std::size_t start = 0;
    bool absolute = p[0] == '/';
    while (start <= p.size()) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string::npos)
            slash = p.size();
        if (slash > start)
            parts.push_back(p.substr(start, slash - start));
        start = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (const std::string& part : parts) {
        std::string dir = out.empty() ? "" : (out == "/" ? "/" : out);
        std::string name = matchEntry(dir == "/" ? "/" : dir, part);
        if (out.empty())
            out = name;
        else if (out == "/")
            out += name;
        else
            out += "/" + name;
    }
    if (!p.empty() && p.back() == '/')
        out += '/';
    return out;
}

} // namespace quol

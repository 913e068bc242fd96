#include "Paths.h"

#include "Text.h"

#include <QString>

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

// Names compared letter by letter, ignoring case, so that "ÄRGER" finds
// "ärger" (and "ДОМ" finds "дом"). A letter only ever matches itself in
// another case: a '?' in a name is a '?', never a stand-in for some letter.
bool sameIgnoringCase(const std::string& utf8a, const std::string& utf8b)
{
    const QString a = QString::fromUtf8(utf8a);
    const QString b = QString::fromUtf8(utf8b);
    // A name that is no valid UTF-8 is matched exactly, or not at all.
    if (a.toUtf8() != QByteArray::fromStdString(utf8a) || b.toUtf8() != QByteArray::fromStdString(utf8b))
        return false;
    return a.compare(b, Qt::CaseInsensitive) == 0;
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

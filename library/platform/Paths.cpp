#include "Paths.h"

#include "Text.h"

#include <QFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool isUtf8(const std::string& name)
{
    const QByteArray bytes = QByteArray::fromStdString(name);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A name that is no UTF-8 (a USB stick from an old machine: "\xE4rger.bmp")
// is found by what it reads as in CP1252 ("Ärger.bmp") and by what the file
// dialog shows of it (each stray byte a replacement character).
bool sameForeignName(const std::string& entry, const std::string& utf8)
{
    const QString wanted = QString::fromUtf8(utf8);
    return QString::fromUtf8(Cp1252ToUtf8(entry.c_str())).compare(wanted, Qt::CaseInsensitive) == 0 ||
           QFile::decodeName(QByteArray::fromStdString(entry)).compare(wanted, Qt::CaseInsensitive) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case, or `name` itself.
std::string matchEntry(const std::string& dir, const std::string& name)
{
    if (name == "." || name == ".." || exists(dir.empty() ? name : dir + "/" + name))
        return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return name;
    std::string found;
    std::vector<std::string> foreign;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (sameIgnoringCase(entry, name)) {
            found = entry;
            break;
        }
        if (!isUtf8(entry) && sameForeignName(entry, name))
            foreign.push_back(entry);
    }
    ::closedir(d);
    if (!found.empty())
        return found;
    // Two names that look the same in the dialog: neither is guessed at.
    return foreign.size() == 1 ? foreign.front() : name;
}

} // namespace

std::string NativePath(const char* path)
{
    if (!path)
        return {};
    std::string p = Cp1252ToUtf8(path);
    // A name that holds a backslash itself (unpacked from a Windows archive:
    // "Bilder\bild.bmp"), as the file dialog hands it over.
    if (p.find('\\') != std::string::npos && exists(p))
        return p;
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

bool IsRegularFile(const std::string& nativePath)
{
    struct stat st;
    return ::stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::FILE* OpenRegularFile(const std::string& nativePath, const char* mode)
{
    if (!mode || mode[0] != 'r') {
        errno = EINVAL;
        return nullptr;
    }
    // Without O_NONBLOCK, opening a pipe waits for a writer, maybe for ever.
    const int flags = (std::strchr(mode, '+') ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(nativePath.c_str(), flags);
    if (fd < 0)
        return nullptr;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int why = known && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = why;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

} // namespace quol

#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace quol {
namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link is replaced at the file it points to, so the link itself survives;
// a link to a file not there yet gets it where it points, as opening it would.
std::string resolveLink(const std::string& path)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        char real[PATH_MAX];
        if (::realpath(p.c_str(), real))
            return real;
        char to[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), to, sizeof to - 1);
        if (n <= 0)
            return p;
        to[n] = '\0';
        p = to[0] == '/' ? std::string(to) : folderOf(p) + "/" + to;
    }
    return p; // a loop: looking it up fails, and so does the opening
}

// A new file beside the target, created with the permissions a fresh file
// gets (the process's umask applies); -1 with errno set on failure.
int createTemp(const std::string& target, std::string& temp)
{
    static std::mt19937 rng(std::random_device{}());
    // Short enough for any file system, whatever the length of the target's name.
    const std::string base = folderOf(target) + "/." + NamePrefix(nameOf(target), 200) + ".";
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = base;
        for (int i = 0; i < 6; ++i)
            temp += kLetters[rng() % (sizeof kLetters - 1)];
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The target itself. A pipe nobody reads from fails at once instead of
// blocking the program until a reader comes.
FILE* openInPlace(const std::string& target, const char* mode)
{
    const int access = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
    const int fd = ::open(target.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

} // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const std::string& target, const char* mode)
{
    if (m_stream || target.empty() || !mode)
        return false;
    m_target = resolveLink(target);
    m_temp.clear();
    struct stat st;
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    // A name that cannot be looked up (a loop of links, a path too long) is
    // no new file: renaming over it would replace what is there.
    if (!exists && errno != ENOENT)
        return false;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        m_stream = openInPlace(m_target, mode);
        return m_stream != nullptr;
    }
    // Replacing must not get round a read-only file.
    if (exists && ::access(m_target.c_str(), W_OK) != 0)
        return false;

    const int fd = createTemp(m_target, m_temp);
    if (fd < 0) {
        m_temp.clear();
        // A folder we may not create files in, holding a file we may write:
        // in place, as before, rather than not at all.
        if (exists && (errno == EACCES || errno == EPERM)) {
            m_stream = openInPlace(m_target, mode);
            return m_stream != nullptr;
        }
        return false;
    }
    if (exists) {
        // The new file takes over the old one's permissions (and owner, where allowed).
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            ::close(fd);
            ::unlink(m_temp.c_str());
            m_temp.clear();
            return false;
        }
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give files away; ours stays ours.
        }
    }
    m_stream = ::fdopen(fd, mode);
    if (!m_stream) {
        ::close(fd);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (!m_stream)
        return false;
    FILE* stream = m_stream;
    m_stream = nullptr;
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
    // On disk before it replaces the old file: a crash leaves one of the two, whole.
    if (ok && !m_temp.empty())
        ok = ::fsync(::fileno(stream)) == 0;
    ok = std::fclose(stream) == 0 && ok;
    if (m_temp.empty())
        return ok;
    if (ok)
        ok = ::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok)
        ::unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void ReplacingFile::Abandon()
{
    if (!m_stream)
        return;
    std::fclose(m_stream);
    m_stream = nullptr;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

std::string NamePrefix(const std::string& name, std::size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return name;
    std::size_t n = maxBytes;
    // Back to the first byte of the letter the cut falls into.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return name.substr(0, n);
}

bool ReplaceFileContents(const std::string& target, const void* data, std::size_t n)
{
    ReplacingFile file;
    if (!file.Open(target, "wb"))
        return false;
    if (n > 0 && std::fwrite(data, 1, n, file.Stream()) != n) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}

} // namespace quol

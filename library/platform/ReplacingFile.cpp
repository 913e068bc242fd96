#include "ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// ".name.PID." : a temporary's name tells whose it is, so that a later save
// of the same file can remove those of writers that were killed.
std::string tempBase(const std::string& target)
{
    // Short enough for any file system, whatever the length of the target's name.
    return "." + NamePrefix(nameOf(target), 200) + ".";
}

std::string randomLetters()
{
    static std::mt19937 rng(std::random_device{}());
    std::string out;
    for (int i = 0; i < 6; ++i)
        out += kLetters[rng() % (sizeof kLetters - 1)];
    return out;
}

// A name beside the target for a temporary: ".name.PID.xxxxxx".
std::string tempName(const std::string& target)
{
    return folderOf(target) + "/" + tempBase(target) + std::to_string(::getpid()) + "." + randomLetters();
}

// Removes the named temporaries of `target` whose writers no longer run:
// a save killed part-way leaves its temporary only until the next one.
void removeStaleTemps(const std::string& target)
{
    const std::string base = tempBase(target);
    DIR* dir = ::opendir(folderOf(target).c_str());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= base.size() + 8 || name.compare(0, base.size(), base) != 0)
            continue;
        // PID, '.', six letters, nothing else.
        const std::string rest = name.substr(base.size());
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || dot > 10 || rest.size() != dot + 7)
            continue;
        if (rest.find_first_not_of("0123456789") != dot ||
            rest.find_first_not_of(kLetters, dot + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        if (pid <= 0 || pid > INT_MAX || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) {
            struct stat st;
            if (pid > 0 && ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                ::unlinkat(dfd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// An unnamed file in the target's folder, linked in only once complete: a
// writer killed part-way leaves nothing. -1 where the file system has none.
int createUnnamed(const std::string& target)
{
#ifdef O_TMPFILE
    return ::open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    (void)target;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// A new named file beside the target, created with the permissions a fresh
// file gets (the process's umask applies); -1 with errno set on failure.
int createTemp(const std::string& target, std::string& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tempName(target);
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file `fd` a temporary name beside the target.
bool linkUnnamed(int fd, const std::string& target, std::string& temp)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tempName(target);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        // Without /proc only a privileged process may link by descriptor.
        if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    temp.clear();
    return false;
}

// Copies the whole of `from` (read from its start) into `to`.
bool copyInto(int from, FILE* to)
{
    if (::lseek(from, 0, SEEK_SET) != 0)
        return false;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (std::fwrite(buf, 1, std::size_t(n), to) != std::size_t(n))
            return false;
    }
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

    removeStaleTemps(m_target);
    int fd = createUnnamed(m_target);
    m_unnamed = fd >= 0;
    if (fd < 0 && errno != EACCES && errno != EPERM)
        fd = createTemp(m_target, m_temp);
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
            dropTemp();
            return false;
        }
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give files away; ours stays ours.
        }
    }
    m_stream = ::fdopen(fd, mode);
    if (!m_stream) {
        ::close(fd);
        dropTemp();
        return false;
    }
    return true;
}

void ReplacingFile::dropTemp()
{
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    m_unnamed = false;
}

bool ReplacingFile::Commit()
{
    if (!m_stream)
        return false;
    FILE* stream = m_stream;
    m_stream = nullptr;
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
    const bool inPlace = !m_unnamed && m_temp.empty();
    if (inPlace)
        return (std::fclose(stream) == 0) && ok;
    const int fd = ::fileno(stream);
    // On disk before it replaces the old file: a crash leaves one of the two, whole.
    ok = ok && ::fsync(fd) == 0;
    if (ok && m_unnamed)
        ok = linkUnnamed(fd, m_target, m_temp);
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        // A sticky folder (/tmp, a shared class folder) lets nobody replace
        // another's file, though it may be writable in place.
        ok = false;
        if ((errno == EPERM || errno == EACCES) && ::access(m_target.c_str(), W_OK) == 0) {
            if (FILE* target = openInPlace(m_target, "wb")) {
                ok = copyInto(fd, target) && std::fflush(target) == 0 && ::fsync(::fileno(target)) == 0;
                ok = std::fclose(target) == 0 && ok;
            }
        }
        ::unlink(m_temp.c_str());
        m_temp.clear();
    } else if (ok) {
        m_temp.clear(); // renamed: it is the target now
    }
    ok = std::fclose(stream) == 0 && ok;
    dropTemp();
    m_unnamed = false;
    return ok;
}

void ReplacingFile::Abandon()
{
    if (!m_stream)
        return;
    std::fclose(m_stream);
    m_stream = nullptr;
    dropTemp();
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

// Writers on a full file system and past a file-size limit: a failed write
// leaves the file it was meant to replace exactly as it was, leaves no
// temporary file behind and is reported like a file that cannot be created.
#include "ImageTestUtil.h"
#include "ScriptedUser.h"
#include "Unattended.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace imgtest;

namespace {

const std::string kOld = "old contents\r\n";

struct Writer {
    const char* what;
    std::function<int(const std::string& path)> write;
    const char* message; // the text of the box shown with reporting on, or null
};

TyxDIBitmap& Grey()
{
    static TyxDIBitmap img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.SetPixel(x, y, static_cast<BYTE>(x * 3 + y));
    return img;
}

// Every writer of the library, each with more than 2 KB to write.
std::vector<Writer> Writers()
{
    const char* created = "Datei kann nicht erstellt werden";
    return {
        {"WriteBmp 8", [](const std::string& p) { return Grey().WriteBmp(p.c_str()); }, nullptr},
        {"WriteBmp 24", [](const std::string& p) { TyxDIBitmap24 c(64, 64); return c.WriteBmp(p.c_str()); }, nullptr},
        {"WritePic", [](const std::string& p) { return Grey().WritePic(p.c_str()); }, nullptr},
        {"WriteAsc", [](const std::string& p) { return Grey().WriteAsc(p.c_str()); }, created},
        {"WritePal", [](const std::string& p) { return Grey().WritePal(p.c_str()); }, created},
        {"WriteAscWindow", [](const std::string& p) { return Grey().WriteAscWindow(p.c_str(), 30, 30, 0, 0); }, created},
        {"TyxImgTemp::WriteAsc",
         [](const std::string& p) {
             TyxLabelImage labels(64, 64);
             labels.clear(-123456);
             return labels.WriteAsc(p.c_str());
         },
         created},
        {"list box Save",
         [](const std::string& p) {
             TyxListBox list;
             for (int i = 0; i < 200; ++i)
                 list.AddItem("eine Zeile der Liste");
             return list.Save(p.c_str());
         },
         "Schreibfehler beim Speichern der Datei."},
        {"Print_Histo",
         [](const std::string& p) {
             TyxHistogramm h;
             h.Print_Histo(p.c_str());
             struct stat st;
             // The listing has no result: whether the new text is there tells.
             return ::stat(p.c_str(), &st) == 0 && st.st_size > static_cast<off_t>(kOld.size()) ? 1 : 0;
         },
         created},
    };
}

// The folder holds the target and nothing else.
void ExpectOnlyTheOldFile(const std::filesystem::path& dir, const std::string& target, const std::string& what)
{
    EXPECT_EQ(ReadAll(target), kOld) << what << ": the old file was damaged";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{std::filesystem::path(target).filename().string()}) << what;
}

// Runs every writer against an old file in `dir` while `limit` holds; checks
// the results only afterwards, so that nothing else writes while it holds.
void WriteEveryoneInto(const std::filesystem::path& dir, const std::function<void(const std::function<void()>&)>& limit)
{
    for (int report : {0, 1}) {
        for (const Writer& w : Writers()) {
            SCOPED_TRACE(std::string(w.what) + (report ? ", reporting on" : ", reporting off"));
            const std::string target = (dir / "alt.dat").string();
            WriteAll(target, kOld);
            ASSERT_EQ(ReadAll(target), kOld);
            UnattendedBoxes().clear();
            int result = -1;
            {
                ReportScope scope(report);
                limit([&] { result = w.write(target); });
            }
            EXPECT_EQ(result, 0);
            ExpectOnlyTheOldFile(dir, target, w.what);
            const std::size_t boxes = report && w.message ? 1 : 0;
            ASSERT_EQ(UnattendedBoxes().size(), boxes);
            if (boxes) {
                EXPECT_EQ(UnattendedBoxes()[0].text, w.message);
            }
            std::filesystem::remove(target);
        }
    }
}

TEST(FullDisk, FileSizeLimitKeepsTheOldFile)
{
    TempDir dir;
    // A real limit of the operating system: writes beyond 1 KB fail with EFBIG.
    WriteEveryoneInto(dir.path(), [](const std::function<void()>& write) {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        write();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    });
}

TEST(FullDisk, FullTmpfsKeepsTheOldFile)
{
    TempDir dir;
    const std::filesystem::path mnt = dir.path() / "klein";
    std::filesystem::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root); the file-size limit test covers the same writers";
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};
    const std::filesystem::path data = mnt / "daten";
    std::filesystem::create_directory(data);
    WriteEveryoneInto(data, [&](const std::function<void()>& write) {
        // Fill the file system to the last page, beside the old file.
        {
            FILE* fill = std::fopen((mnt / "fill").c_str(), "wb");
            ASSERT_NE(fill, nullptr);
            const std::string block(4096, 'f');
            while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
            }
            std::fclose(fill);
        }
        write();
        std::filesystem::remove(mnt / "fill");
    });
}

TEST(FullDisk, ReplacedFilesKeepTheirModeAndLinks)
{
    TempDir dir;
    ReportScope off(0);
    const std::string target = dir.file("bild.bmp");
    WriteAll(target, kOld);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(Grey().WriteBmp(target.c_str()), 1);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(target).size(), 1078u + 64 * 64);

    // A link stays a link; the file it points to gets the new contents.
    const std::string link = dir.file("verweis.asc");
    const std::string real = dir.file("echt.asc");
    WriteAll(real, kOld);
    std::filesystem::create_symlink(real, link);
    ASSERT_EQ(Grey().WriteAsc(link.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(real).substr(0, 8), "   0   3");

    // An exception while a writer holds its file leaves the old file.
    const std::string half = dir.file("halb.txt");
    WriteAll(half, kOld);
    try {
        TyxFile f(half.c_str(), "wb");
        ASSERT_EQ(f.Open(nullptr, nullptr), 1);
        f.Write("neu", 3);
        throw TyxException("abgebrochen", 0);
    } catch (TyxException&) {
    }
    EXPECT_EQ(ReadAll(half), kOld);
    // Without one the destructor puts the new file in place.
    {
        TyxFile f(half.c_str(), "wb");
        ASSERT_EQ(f.Open(nullptr, nullptr), 1);
        f.Write("neu", 3);
    }
    EXPECT_EQ(ReadAll(half), "neu");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bild.bmp", "echt.asc", "halb.txt", "verweis.asc"}));
}

// The names in a folder, sorted, hidden ones too.
std::vector<std::string> Names(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether process `pid` holds a file of `dir` open for writing (named or not).
bool WritesInto(pid_t pid, const std::filesystem::path& dir)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code rc;
        const std::string to = std::filesystem::read_symlink(e.path(), rc).string();
        if (!rc && to.rfind(dir.string() + "/", 0) == 0 && to.find("/alt.asc") == std::string::npos)
            return true;
    }
    return false;
}

// A save killed while it writes (the class checker ends overrunning programs
// so) leaves the old file and nothing beside it.
TEST(KilledSave, LeavesNothingBehind)
{
    static TyxDIBitmap big(3000, 3000); // about 36 MB of text
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig == SIGKILL ? "SIGKILL" : "SIGTERM");
        TempDir dir;
        const std::string target = dir.file("alt.asc");
        WriteAll(target, kOld);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TyxApplication::bReportErr = 0;
            for (;;)
                big.WriteAsc(target.c_str());
        }
        bool seen = false;
        for (int i = 0; i < 2000 && !(seen = WritesInto(child, dir.path())); ++i)
            ::usleep(1000);
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(seen) << "the save never began";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        // Either the old file or a whole new one, and nothing else (an
        // unnamed temporary), or only what the next save removes.
        const std::string now = ReadAll(target);
        EXPECT_TRUE(now == kOld || now.size() == 3000u * 3000u * 4u + 3000u * 2u) << now.size();
        auto names = Names(dir.path());
        if (names.size() == 2 && names[0].rfind(".alt.asc." + std::to_string(child) + ".", 0) == 0) {
            ReportScope off(0);
            ASSERT_EQ(Grey().WriteAsc(target.c_str()), 1);
            names = Names(dir.path());
        }
        EXPECT_EQ(names, std::vector<std::string>{"alt.asc"});
    }
}

// Where a temporary must have a name, the next save of the file removes
// those whose writer is gone, and only those.
TEST(KilledSave, TheNextSaveRemovesTemporariesOfDeadWriters)
{
    TempDir dir;
    ReportScope off(0);
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = ".alt.asc." + std::to_string(gone) + ".k3x9qa";
    const std::string alive = ".alt.asc." + std::to_string(::getpid()) + ".m2b7zz";
    for (const std::string& name : {dead, alive, std::string(".alt.asc.notizen"), std::string(".andere.asc.1.abcdef")})
        WriteAll(dir.file(name), "x");
    WriteAll(dir.file("alt.asc"), kOld);
    ASSERT_EQ(Grey().WriteAsc(dir.file("alt.asc").c_str()), 1);
    std::vector<std::string> left{".alt.asc.notizen", ".andere.asc.1.abcdef", alive, "alt.asc"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(dir.path()), left);
}

// In a shared sticky folder (mode 1777) nobody may replace another's file,
// though it may be writable: such a file is written in place.
TEST(StickyFolder, AnotherUsersWritableFileIsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs two users: run as root to let a child take other ids";
    TempDir dir;
    const std::filesystem::path shared = dir.path() / "klasse";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string target = (shared / "gemeinsam.asc").string();
    WriteAll(target, kOld);
    constexpr uid_t kOwner = 61001, kOther = 61002;
    ASSERT_EQ(::chown(target.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TyxApplication::bReportErr = 0;
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0)
            ::_exit(3);
        ::_exit(Grey().WriteAsc(target.c_str()) == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot take another user's id here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
    EXPECT_EQ(ReadAll(target).substr(0, 8), "   0   3");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOwner) << "still the owner's file";
    EXPECT_EQ(Names(shared), std::vector<std::string>{"gemeinsam.asc"});
}

} // namespace

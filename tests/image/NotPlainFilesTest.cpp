// Names that are no plain files (a pipe, a device, a folder, a loop of
// links, a path too long) given to every reader and writer: a clear failure
// at once, nothing lost, nothing left behind, and no call that blocks.
#include "ImageTestUtil.h"
#include "Mdi.h"
#include "TyxAiboSimulation.h"
#include "Paths.h"
#include "TyxProjective.h"
#include "Unattended.h"

#include <QApplication>
#include <QTextBrowser>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

using namespace imgtest;

namespace {

// Opens the other end of a pipe when a call is still busy after two
// seconds: a call that would have waited for ever returns, and says so.
class PipeWatch {
public:
    PipeWatch(std::string path, bool callerReads) : m_path(std::move(path)), m_callerReads(callerReads)
    {
        m_thread = std::thread([this] { Watch(); });
    }
    ~PipeWatch() { Done(); }
    void Done()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Blocked() const { return m_blocked; }

private:
    void Watch()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!m_done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int fd = -1;
        while (!m_done) {
            if (fd < 0) {
                fd = ::open(m_path.c_str(), (m_callerReads ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
                if (fd >= 0)
                    m_blocked = true;
                if (fd >= 0 && m_callerReads) { // an end of input for the reader
                    ::close(fd);
                    fd = -2;
                }
            } else if (fd >= 0) {
                char buf[4096];
                while (::read(fd, buf, sizeof buf) > 0) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::string m_path;
    bool m_callerReads;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_blocked{false};
    std::thread m_thread;
};

TyxDIBitmap& Grey()
{
    static TyxDIBitmap img(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            img.SetPixel(x, y, static_cast<BYTE>(x * 5 + y));
    return img;
}

struct Reader {
    const char* what;
    std::function<int(const char* path)> read;
    const char* message; // the box shown with reporting on, or null
};

const char* const kNotFound = "Datei kann nicht gefunden werden.";

// Each reads into an image with contents of its own; a reader that fails
// before it has a file must leave them as they were.
std::vector<Reader> Readers()
{
    static TyxDIBitmap grey(7, 5);
    static TyxDIBitmap24 colour(7, 5);
    auto unchanged = [](int result) {
        EXPECT_EQ(grey.Width(), 7);
        EXPECT_EQ(grey.Height(), 5);
        EXPECT_EQ(grey.GetPixel(3, 2), 77);
        EXPECT_EQ(colour.Width(), 7);
        return result;
    };
    grey.SetPixel(3, 2, 77);
    return {
        {"ReadBmp 8", [=](const char* p) { return unchanged(grey.ReadBmp(p)); }, kNotFound},
        {"ReadBmp 24", [=](const char* p) { return unchanged(colour.ReadBmp(p)); }, kNotFound},
        {"ReadPic", [=](const char* p) { return unchanged(grey.ReadPic(p)); }, kNotFound},
        {"ReadAsc", [=](const char* p) { return unchanged(grey.ReadAsc(p)); }, kNotFound},
        {"ReadPal",
         [=](const char* p) {
             const int r = unchanged(grey.ReadPal(p));
             return r;
         },
         nullptr},
        {"point file",
         [](const char* p) {
             int xs[4], ys[4], x5, y5;
             return Get_xyP_pix(p, xs, ys, &x5, &y5);
         },
         nullptr},
    };
}

struct Writer {
    const char* what;
    std::function<int(const char* path)> write;
    const char* message;
};

std::vector<Writer> Writers()
{
    const char* created = "Datei kann nicht erstellt werden";
    return {
        {"WriteBmp 8", [](const char* p) { return Grey().WriteBmp(p); }, nullptr},
        {"WriteBmp 24", [](const char* p) { TyxDIBitmap24 c(9, 4); return c.WriteBmp(p); }, nullptr},
        {"WritePic", [](const char* p) { return Grey().WritePic(p); }, nullptr},
        {"WriteAsc", [](const char* p) { return Grey().WriteAsc(p); }, created},
        {"WritePal", [](const char* p) { return Grey().WritePal(p); }, created},
        {"list box Save",
         [](const char* p) {
             TyxListBox list;
             list.AddItem("eine Zeile");
             return list.Save(p);
         },
         "Schreibfehler beim Speichern der Datei."},
    };
}

// A path longer than the system takes, made of folders that all exist.
std::string TooLongPath(const TempDir& dir)
{
    std::string path = dir.path().string();
    const std::string part(200, 'o');
    while (path.size() <= PATH_MAX) {
        path += "/" + part;
        ::mkdir(path.c_str(), 0700);
    }
    return path + "/bild.bmp";
}

std::vector<std::string> Entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(NotPlainFiles, ReadersRefuseWhatIsNoFileAtOnce)
{
    TempDir dir;
    const std::string pipe = dir.file("rohr.bmp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.file("ordner.bmp");
    std::filesystem::create_directory(folder);
    ::symlink("schleife-b.bmp", dir.file("schleife-a.bmp").c_str());
    ::symlink("schleife-a.bmp", dir.file("schleife-b.bmp").c_str());
    struct Target {
        const char* what;
        std::string path;
    };
    const std::vector<Target> targets = {
        {"a pipe without a writer", pipe},
        {"an endless device", "/dev/zero"},
        {"a folder", folder},
        {"a loop of links", dir.file("schleife-a.bmp")},
        {"a path longer than the system takes", TooLongPath(dir)},
    };
    const std::vector<std::string> before = Entries(dir.path());
    for (const Target& t : targets) {
        for (int report : {0, 1}) {
            for (const Reader& r : Readers()) {
                SCOPED_TRACE(std::string(r.what) + " of " + t.what + (report ? ", reporting on" : ""));
                UnattendedBoxes().clear();
                PipeWatch watch(pipe, true);
                int result = -1;
                {
                    ReportScope scope(report);
                    result = r.read(t.path.c_str());
                }
                watch.Done();
                EXPECT_FALSE(watch.Blocked()) << "the call waited for the other end of the pipe";
                EXPECT_EQ(result, 0);
                if (report && r.message) {
                    ASSERT_EQ(UnattendedBoxes().size(), 1u);
                    EXPECT_EQ(UnattendedBoxes()[0].text, r.message);
                } else {
                    EXPECT_TRUE(UnattendedBoxes().empty());
                }
            }
        }
    }
    EXPECT_EQ(Entries(dir.path()), before);
}

TEST(NotPlainFiles, WritersRefuseAPipeNobodyReadsAndALoopOfLinks)
{
    TempDir dir;
    const std::string pipe = dir.file("rohr.dat");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string loop = dir.file("schleife-a.dat");
    ::symlink("schleife-b.dat", loop.c_str());
    ::symlink("schleife-a.dat", dir.file("schleife-b.dat").c_str());
    const std::string tooLong = TooLongPath(dir);
    const std::vector<std::string> before = Entries(dir.path());
    for (const std::string& target : {pipe, loop, tooLong}) {
        for (int report : {0, 1}) {
            for (const Writer& w : Writers()) {
                SCOPED_TRACE(std::string(w.what) + " to " + target.substr(0, 80) + (report ? ", reporting on" : ""));
                UnattendedBoxes().clear();
                PipeWatch watch(pipe, false);
                int result = -1;
                {
                    ReportScope scope(report);
                    result = w.write(target.c_str());
                }
                watch.Done();
                EXPECT_FALSE(watch.Blocked()) << "the call waited for a reader of the pipe";
                EXPECT_EQ(result, 0);
                const std::size_t boxes = report && w.message ? 1 : 0;
                ASSERT_EQ(UnattendedBoxes().size(), boxes);
                if (boxes) {
                    EXPECT_EQ(UnattendedBoxes()[0].text, w.message);
                }
            }
        }
    }
    // The links are still links, the pipe a pipe, and no file came in their place.
    EXPECT_EQ(Entries(dir.path()), before);
    struct stat st;
    ASSERT_EQ(::lstat(loop.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link to a file that is not there yet: the file is made where the link
// points (as opening the link would), and the link stays.
TEST(NotPlainFiles, ALinkToAMissingFileGetsItWhereItPoints)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "ziel");
    ASSERT_EQ(::symlink("ziel/bild.bmp", dir.file("neu.bmp").c_str()), 0);
    ASSERT_EQ(::symlink("neu.bmp", dir.file("kette.asc").c_str()), 0); // a link to that link
    ReportScope quiet(0);
    ASSERT_EQ(Grey().WriteBmp(dir.file("neu.bmp").c_str()), 1);
    struct stat st;
    ASSERT_EQ(::lstat(dir.file("neu.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    EXPECT_EQ(ReadAll(dir.file("ziel/bild.bmp")).size(), 1078u + 40u * 30u);
    std::filesystem::remove(dir.file("ziel/bild.bmp"));
    ASSERT_EQ(Grey().WriteAsc(dir.file("kette.asc").c_str()), 1);
    ASSERT_EQ(::lstat(dir.file("kette.asc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAll(dir.file("ziel/bild.bmp")).size(), 30u * (40u * 4u + 2u));
}

// A pipe that a program reads from is still written to, as before.
TEST(NotPlainFiles, APipeWithAReaderIsWrittenTo)
{
    TempDir dir;
    const std::string pipe = dir.file("rohr.pic");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadAll(pipe); });
    int result = 0;
    for (int i = 0; i < 2000 && result == 0; ++i) {
        // Until the reader has the pipe open, nobody reads: refused.
        result = Grey().WritePic(pipe.c_str());
        if (!result)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(got.size(), 4u + 40u * 30u);
}

// The help file too: a pipe in its place is no help file, and no hang.
TEST(NotPlainFiles, HelpFromAPipe)
{
    TempDir dir;
    const std::string pipe = dir.file("tyx.hlp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeWatch watch(pipe, true);
    quol::ShowHelp(nullptr, pipe.c_str());
    watch.Done();
    EXPECT_FALSE(watch.Blocked()) << "the help waited for the other end of the pipe";
    QTextBrowser* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("help"))
            help = qobject_cast<QTextBrowser*>(w);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("wurde nicht gefunden"))) << help->toPlainText().toStdString();
    help->close();
}

// The robot's protocol: recorded into a pipe or a loop of links it is
// refused (and the link kept); replayed from a pipe it is no protocol.
TEST(NotPlainFiles, RobotProtocolsInPlaceOfFiles)
{
    TempDir dir;
    const std::string pipe = dir.file("lauf.pro");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string loop = dir.file("schleife.pro");
    ::symlink("schleife.pro", loop.c_str());
    for (const std::string& target : {pipe, loop}) {
        SCOPED_TRACE(target);
        TyxAiboSimulation sim;
        PipeWatch watch(pipe, false);
        std::string message;
        try {
            sim.Record(target.c_str(), 0);
        } catch (TyxException& e) {
            message = e.GetMsgString();
        }
        watch.Done();
        EXPECT_FALSE(watch.Blocked());
        EXPECT_EQ(message, "Abbruch der Aufnahme!\n*Datei konnte nicht angelegt werden!*");
        EXPECT_FALSE(sim.GetProtoStatus());
    }
    struct stat st;
    ASSERT_EQ(::lstat(loop.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";

    TyxAiboSimulation sim;
    PipeWatch watch(pipe, true);
    ReportScope quiet(0);
    EXPECT_FALSE(sim.Simulation(pipe.c_str(), -1, 0)); // the dialog instead, cancelled
    watch.Done();
    EXPECT_FALSE(watch.Blocked());
}

} // namespace

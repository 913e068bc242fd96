/*
 * Writes the record of one run into a folder: a transcript with numbered waits and the answers to
 * them, PNGs of the images on show, and copies of the files the run wrote. Open comes first;
 * without an open transcript, Line, Wait and Finish return at once. Waits and answers come in
 * through Wait and Answer, called by the shell's hooks in an answered run and, after WatchPerson,
 * by Qt signals and an event filter. The manifest names the record's other files, so that a later
 * Open can clear them away. Failed writes gather in m_missing, which feeds WriteError and the end
 * line of Finish. A static copy of an end line lets a signal handler close the transcript without
 * the object.
 */
#include "RunRecorder.h"

#include "AnswerFile.h"
#include "ChildWindow.h"
#include "MessageLoop.h"
#include "Paths.h"
#include "ReplacingFile.h"
#include "Text.h"
#include "TyxBitmap24Window.h"
#include "TyxBitmapWindow.h"
#include "TyxChildMDI.h"
#include "TyxControl.h"
#include "TyxDIBitmap.h"
#include "TyxDIBitmap24.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

namespace quol {
namespace {

// Numbers that the widgets carry as object names. kStep and kGo are pad buttons told apart in
// PadClicked, kLine and kEntry are pad items whose text is read, and kList is the list widget
// inside the list dialog.
constexpr int kStep = 6;
constexpr int kGo = 7;
constexpr int kLine = 100;
constexpr int kEntry = 104;
constexpr int kList = 1011;
// 64 MiB. Finish passes over a larger data file without copying it or counting it as missing.
constexpr std::size_t kMaxCopiedFile = 64u << 20;

// Pad button numbers and the words that follow "arrow" in an answer: a click on 1004 is noted as
// "arrow up >". A number that is not in the table gives no answer.
const std::map<int, const char*> kArrowWords = {
    {1003, "<<"}, {1002, "<"}, {1000, ">"}, {1001, ">>"},
    {1004, "up >"}, {1005, "up >>"}, {1006, "down <"}, {1007, "down <<"},
};

std::string Utf(const QString& s) { return s.toStdString(); }
// Takes Windows-1252 text; a string that is UTF-8 already must not go through here, or its letters
// beyond ASCII are converted twice.
std::string Utf(const std::string& cp) { return Cp1252ToUtf8(cp.c_str()); }


// Xor with each byte, then multiply, modulo 2^64. Handing an earlier result in as h continues that
// hash, which is how the callers join time and content, or title, rows and colours. The values
// serve comparisons within one run and are not written out.
std::uint64_t Fnv(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Content and time of change: a file written again with the same bytes was written too.
std::uint64_t FileHash(const QString& path)
{
    QFile file(path);
    // A file that cannot be read hashes to 0, so one that is unreadable both before and after the
    // run counts as unchanged.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const auto changed = std::uint64_t(QFileInfo(path).lastModified().toMSecsSinceEpoch());
    // The time's hash is the start value for the content's, so a change in either one changes the
    // result.
    return Fnv(bytes.constData(), std::size_t(bytes.size()), Fnv(&changed, sizeof changed));
}

// Deriving from TyxDIBitmap gives access to colourTable, and the member pointer formed through
// PaletteOf can be applied to a plain TyxDIBitmap. No object of this type is made.
struct PaletteOf : TyxDIBitmap {
    static const RGBQUAD* Table(const TyxDIBitmap& image) { return (image.*(&PaletteOf::colourTable))(); }
};

// The image an image window shows, as it is stored: 8-bit with its colour
// table, 24-bit as RGB. Null when the window shows none.
QImage ShownImage(QWidget* content)
{
    // If there is no window object, both dynamic_casts below give null and the function ends with
    // the null image.
    auto* child = static_cast<TyxChildMDI*>(GetWindowPointer(HandleOf(content)));
    if (auto* grey = dynamic_cast<TyxBitmapWindow*>(child)) {
        TyxDIBitmap* image = grey->GetDIBitmap();
        if (!image || image->Width() <= 0 || image->Height() <= 0)
            return {};
        QImage out(image->Width(), image->Height(), QImage::Format_Indexed8);
        const RGBQUAD* table = PaletteOf::Table(*image);
        QList<QRgb> colours;
        // Without a colour table, value i is shown as the grey (i, i, i). A table must have 256
        // entries.
        for (int i = 0; i < 256; ++i)
            colours.push_back(table ? qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) : qRgb(i, i, i));
        out.setColorTable(colours);
        // Copied row by row, because QImage pads its lines to four bytes: a row of 5 pixels
        // occupies 8 bytes, of which 5 are set here.
        for (int y = 0; y < image->Height(); ++y)
            std::copy_n(image->Row(y), image->Width(), out.scanLine(y));
        return out;
    }
    if (auto* colour = dynamic_cast<TyxBitmap24Window*>(child)) {
        TyxDIBitmap24* image = colour->GetDIBitmap();
        if (!image || image->Width() <= 0 || image->Height() <= 0)
            return {};
        // The rows hold three bytes a pixel with blue first, so they are copied as BGR888; the
        // conversion on return puts red first.
        QImage out(image->Width(), image->Height(), QImage::Format_BGR888);
        for (int y = 0; y < image->Height(); ++y)
            std::copy_n(image->Row(y), 3 * image->Width(), out.scanLine(y));
        return out.convertToFormat(QImage::Format_RGB888);
    }
    return {};
}

// Through a buffer: QImage::save (and QSaveFile) take a file cut short by a
// full disk for a whole one; ReplaceFileContents does not.
bool SavePng(const QImage& image, const QString& path)
{
    // The PNG is encoded in memory first, so a failure of the encoder leaves whatever is at the
    // path as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return ReplaceFileContents(path.toStdString(), bytes.constData(), std::size_t(bytes.size()));
}

bool CopyWhole(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // On a read error readAll returns the bytes it got so far; in.error() has to be asked
    // afterwards, or a part of the file would pass for the whole.
    const QByteArray bytes = in.readAll();
    return in.error() == QFileDevice::NoError &&
           ReplaceFileContents(to.toStdString(), bytes.constData(), std::size_t(bytes.size()));
}

// Depends on the current directory at the time of the call. NoteDatenFiles keeps the result in
// m_datenFolder, so Finish looks through the same folder even if the directory has changed since.
QString DatenFolder() { return QFileInfo(QString::fromUtf8(NativePath("..\\DATEN").c_str())).absoluteFilePath(); }

// A chosen file as the transcript names it: inside the data folder by its
// name there, elsewhere as chosen.
std::string FileWord(const QString& path)
{
    const QString daten = DatenFolder();
    const QString full = QFileInfo(path).absoluteFilePath();
    // The slash belongs to the comparison: with the data folder /w/DATEN, /w/DATEN/a/b.tif becomes
    // "a/b.tif", while /w/DATEN2/b.tif keeps its full path.
    if (full.startsWith(daten + '/'))
        return Utf(full.mid(daten.size() + 1));
    return Utf(full);
}

// What the person does, seen from outside: Escape and clicks into the waiting image window.
class PersonWatcher : public QObject {
public:
    explicit PersonWatcher(RunRecorder& recorder) : m_recorder(recorder) {}
    // Installed on the application object, so events pass here before their receivers get them. It
    // returns false in every case: events are noted and go on as if nobody had looked.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Close && object == WidgetOf(TyxWindowMDI::GetFrame())) {
            m_recorder.FrameClosed();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // One key press can pass the filter several times, for the window and for parents it
            // is handed on to. Counting just the one sent to the focus object gives one answer,
            // and the repeats of a held key give none.
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && object == QApplication::focusObject())
                m_recorder.Answer("escape");
        } else if (event->type() == QEvent::MouseButtonRelease && ScriptedUser::AtClickWait() &&
                   object == ScriptedUser::WaitingImageWindow()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* content = static_cast<QWidget*>(object);
            const QImage image = ShownImage(content);
            if (!image.isNull() && content->width() > 0 && content->height() > 0) {
                // From widget to image coordinates, as the answer file has them: in an image 200
                // wide shown 400 wide, a click at 101 gives 101 * 200 / 400 = 50.5, cut to 50.
                const int x = int(mouse->position().x() * image.width() / content->width());
                const int y = int(mouse->position().y() * image.height() / content->height());
                m_recorder.Answer(std::string(mouse->button() == Qt::RightButton ? "rightclick " : "click ") +
                                  std::to_string(x) + " " + std::to_string(y));
            }
        }
        return false;
    }

private:
    RunRecorder& m_recorder;
};

} // namespace

RunRecorder::RunRecorder() = default;

// Closes the files without an end line, which is the task of Finish. Deleting the watcher also
// cuts the signal connections made with it as context, whose lambdas hold this object's pointer.
RunRecorder::~RunRecorder()
{
    Close();
    if (m_watcher && qApp)
        qApp->removeEventFilter(m_watcher);
    delete m_watcher;
}

std::string RunRecorder::SafeName(const std::string& utf8Title)
{
    // A run of other characters becomes one underscore, written when the next kept character
    // comes; none therefore stands at the start or the end. "Bild 1: Kanten" gives
    // "Bild_1_Kanten".
    QString out;
    bool gap = false;
    for (QChar c : QString::fromUtf8(utf8Title.c_str())) {
        if (c.isLetterOrNumber() || c == '-' || c == '(' || c == ')') {
            if (gap && !out.isEmpty())
                out += '_';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    // The limit holds for the title part alone; Images adds the wait's number, a suffix for equal
    // names and ".png". Two titles can come out the same, which is why Images checks for that.
    if (out.size() > 60)
        out.truncate(60);
    return out.isEmpty() ? "Fenster" : out.toStdString();
}

namespace {

// Lists the record's other files by relative path, one a line; lines that begin with '#' are
// skipped when it is read. It does not list itself.
constexpr const char* kManifest = "manifest.txt";

// write may take fewer bytes than asked, or be interrupted before it takes any; both cases go
// round again. A return of 0 counts as failure, so the loop cannot spin. After a failure part of
// the data may be in the file, which Line has to undo.
bool WriteWhole(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        n -= std::size_t(done);
    }
    return true;
}

// A relative path inside the record: no way out of it.
bool InsideRecord(const std::string& relative)
{
    if (relative.empty() || relative[0] == '/')
        return false;
    // Goes by the parts as written: "a/../b" is refused too, although it would end up inside.
    for (const auto& part : std::filesystem::path(relative))
        if (part == ".." || part == ".")
            return false;
    return true;
}

// Everything in `folder` (links not followed), by relative path.
bool Contents(const std::filesystem::path& folder, std::map<std::string, std::filesystem::file_type>& out)
{
    // The overloads with an error code do not throw. Any error ends the walk and makes the result
    // false, with `out` then filled in part.
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // The type of the entry itself, so a link is reported as a link and not as the file it
        // points to. ClearEarlierRecord relies on this to refuse links.
        const auto type = it->symlink_status(ec).type();
        if (ec)
            return false;
        out[std::filesystem::relative(it->path(), folder, ec).string()] = type;
    }
    return !ec;
}

} // namespace

// A folder the recorder may use: an empty one, or one holding an earlier
// record and nothing else. The earlier record's files (its manifest lists
// them) are removed; anything else in the folder leaves it as it is.
bool RunRecorder::ClearEarlierRecord(const std::string& folder, std::string& error)
{
    // All checks come before the first removal, so a refusal finds the folder still complete. Keep
    // new checks above the removal loops.
    const std::filesystem::path root(folder);
    std::map<std::string, std::filesystem::file_type> contents;
    if (!Contents(root, contents)) {
        error = folder + ": cannot read the record folder";
        return false;
    }
    if (contents.empty())
        return true;
    const auto manifest = contents.find(kManifest);
    std::error_code sizeError;
    // Far more than any record lists; a larger one was not written by a record.
    constexpr std::uintmax_t kLargestManifest = 16u << 20;
    // The order matters: the size is asked for only once the manifest is known to be a regular
    // file. A size that cannot be read leads to the same refusal.
    if (manifest == contents.end() || manifest->second != std::filesystem::file_type::regular ||
        std::filesystem::file_size(root / kManifest, sizeError) > kLargestManifest || sizeError) {
        error = folder + ": the folder is not empty and holds no record";
        return false;
    }
    std::set<std::string> listed, folders;
    {
        std::ifstream in(root / kManifest, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            if (!InsideRecord(line)) {
                error = folder + ": the record's " + kManifest + " names a file outside it";
                return false;
            }
            listed.insert(line);
            // The manifest names files, and the folders above them follow from it: "files/a/b.tif"
            // allows "files/a" and "files". The loop needs a relative path, as InsideRecord
            // ensures; the root directory is its own parent and would keep it going forever.
            for (auto up = std::filesystem::path(line).parent_path(); !up.empty(); up = up.parent_path())
                folders.insert(up.string());
        }
    }
    for (const auto& [name, type] : contents) {
        // Name and kind must both fit: a folder or a link under the name of a listed file is
        // refused. A listed file that is absent does no harm, since the loop goes over what is
        // there.
        const bool ours = name == kManifest ||
                          (type == std::filesystem::file_type::regular && listed.count(name)) ||
                          (type == std::filesystem::file_type::directory && folders.count(name));
        if (!ours) {
            error = folder + ": " + name + " is no part of the earlier record there; the folder is left as it is";
            return false;
        }
    }
    // Files first, as a folder can be removed only when empty. The map sorts "files" before
    // "files/a", so the backward walk meets the inner folder first.
    std::error_code ec;
    for (const auto& [name, type] : contents)
        if (type == std::filesystem::file_type::regular && name != kManifest)
            std::filesystem::remove(root / name, ec);
    // Deepest first; a folder something else went into meanwhile stays.
    for (auto it = contents.rbegin(); it != contents.rend(); ++it)
        if (it->second == std::filesystem::file_type::directory)
            std::filesystem::remove(root / it->first, ec);
    // The manifest goes last: if the clearing is broken off before this, the folder can still be
    // recognised as a record next time.
    std::filesystem::remove(root / kManifest, ec);
    return true;
}

bool RunRecorder::Open(const std::string& folder, const std::string& program, std::string& error)
{
    const QString path = QString::fromUtf8(folder.c_str());
    QDir dir(path);
    // Asked before mkpath creates the folder. Finish removes an empty folder only if this run made
    // it.
    m_createdFolder = !dir.exists();
    if (!dir.mkpath(".")) {
        error = folder + ": cannot create the record folder";
        return false;
    }
    // An earlier record in the same folder would mix with this one; anything
    // else in the folder is not ours to remove.
    if (!ClearEarlierRecord(folder, error))
        return false;
    // Made absolute because the shell enters the work folder after Open, and a relative path would
    // then lead elsewhere.
    m_folder = QFileInfo(path).absoluteFilePath().toStdString();
    // Not blocking: a pipe put there meanwhile would wait for a reader.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    m_manifestFd = ::open((m_folder + "/" + kManifest).c_str(), flags, 0666);
    const std::string transcript = dir.filePath("transcript.txt").toStdString();
    // Tried only when the manifest is open, so the one test of m_fd below covers both failures.
    m_fd = m_manifestFd < 0 ? -1 : ::open(transcript.c_str(), flags, 0666);
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A manifest without a transcript would make the folder look like a record, so it is taken
        // away again.
        if (m_manifestFd >= 0)
            ::unlink((m_folder + "/" + kManifest).c_str());
        Close();
        error = folder + ": cannot write transcript.txt";
        return false;
    }
    Note("# the files of this record, for the next record into the same folder");
    Note("transcript.txt");
    Line("# " + program);
    // A first listing, from the folder the program was started in. The shell calls NoteDatenFiles
    // again once it has entered the work folder, and that listing replaces this one.
    NoteDatenFiles();
    return true;
}

void RunRecorder::Note(const std::string& relative)
{
    // After the first failed write nothing more is added to the manifest, and it is itself
    // reported as missing.
    if (m_manifestFd < 0 || m_manifestBroken)
        return;
    const std::string line = relative + "\n";
    if (!WriteWhole(m_manifestFd, line.data(), line.size())) {
        m_manifestBroken = true;
        Missing(kManifest);
    }
}

void RunRecorder::Close()
{
    // The signal handler must lose the descriptor before it is closed: the system may give the
    // same number to the next file opened, and the end line would land there.
    if (s_endFd == m_fd)
        s_endFd = -1;
    for (int* fd : {&m_fd, &m_manifestFd})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

// Takes the state that Finish compares with, so it must run before the lesson can write data
// files. A second call starts afresh.
void RunRecorder::NoteDatenFiles()
{
    m_datenFolder = DatenFolder().toStdString();
    m_daten.clear();
    QDirIterator files(QString::fromStdString(m_datenFolder), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        m_daten[file.toStdString()] = FileHash(file);
    }
}

void RunRecorder::Line(const std::string& utf8)
{
    // After a line that could not be written only the last one is tried:
    // a transcript with a gap would read as a different run.
    if (m_fd < 0 || m_transcriptBroken)
        return;
    const std::string line = utf8 + "\n";
    // Tells EndFromSignal that the transcript may end in half a line at this moment.
    s_writing = 1;
    const bool ok = WriteWhole(m_fd, line.data(), line.size());
    s_writing = 0;
    if (ok) {
        // The transcript's length in whole lines. If 7 bytes of a line get out after 120 good ones
        // before the disk is full, the file is cut back to 120.
        m_written += off_t(line.size());
        return;
    }
    // Whole lines only.
    if (::ftruncate(m_fd, m_written) != 0) {
    }
    ::lseek(m_fd, m_written, SEEK_SET);
    // Stays set until Finish clears it for the end line.
    m_transcriptBroken = true;
    Missing("transcript.txt");
}

void RunRecorder::Missing(const std::string& what)
{
    // Each name is kept once, since the messages give the size of this list as the number of
    // files.
    if (std::find(m_missing.begin(), m_missing.end(), what) == m_missing.end())
        m_missing.push_back(what);
}

std::string RunRecorder::WriteError() const
{
    if (m_missing.empty())
        return "";
    std::string out = m_folder + ": the record is incomplete: cannot write " + std::to_string(m_missing.size()) +
                      (m_missing.size() == 1 ? " file: " : " files: ");
    // Three names at most: with a, b, c, d and e missing the text ends "5 files: a, b, c and 2
    // more".
    const std::size_t named = std::min<std::size_t>(m_missing.size(), 3);
    for (std::size_t i = 0; i < named; ++i)
        out += (i ? ", " : "") + m_missing[i];
    if (m_missing.size() > named)
        out += " and " + std::to_string(m_missing.size() - named) + " more";
    return out;
}

// Static because a signal handler has no object to work on, and a fixed array because it must not
// allocate. A descriptor of -1 means there is nothing to write.
int RunRecorder::s_endFd = -1;
char RunRecorder::s_endLine[1024];
std::size_t RunRecorder::s_endLength = 0;
volatile std::sig_atomic_t RunRecorder::s_writing = 0;

void RunRecorder::PrepareEnd(int exitCode, const std::string& message)
{
    // Switched off while the buffer changes, so a signal in between writes nothing rather than a
    // mixture. The descriptor is set again as the last step.
    s_endFd = -1;
    const std::string line = "end " + std::to_string(exitCode) + (message.empty() ? "" : ": " + OneLine(message));
    // At most 1022 bytes of text, leaving room for a line break on either side; a longer message
    // is cut.
    s_endLength = std::min(line.size(), sizeof s_endLine - 2);
    // The text starts at index 1 so that it can be sent with or without the break in front. "end
    // 3" fills places 1 to 5 with breaks at 0 and 6, which makes 6 bytes sent normally and 7 after
    // half a line.
    std::memcpy(s_endLine + 1, line.data(), s_endLength);
    s_endLine[0] = '\n';
    s_endLine[s_endLength + 1] = '\n';
    if (!m_transcriptBroken)
        s_endFd = m_fd;
}

// Called from the signal handler, so it is limited to reading the prepared statics and calling
// write. Line and Finish allocate memory and must not be used here.
void RunRecorder::EndFromSignal()
{
    const int fd = s_endFd;
    if (fd < 0)
        return;
    // Cleared before writing, so the end line goes out once at most.
    s_endFd = -1;
    // A line cut off by the signal is ended first.
    const char* from = s_writing ? s_endLine : s_endLine + 1;
    const std::size_t n = s_endLength + (s_writing ? 2 : 1);
    if (::write(fd, from, n) < 0) {
    }
}

void RunRecorder::Answer(const std::string& text)
{
    Line("    > " + text);
    // Lets the next wait be noted even if it looks just like the last one, as when a program asks
    // the same question twice.
    m_answered = true;
    // The loops pass once more before the frame has gone; that is no wait.
    if (text == "beenden" || text == "close frame")
        m_ending = true;
}

void RunRecorder::FrameClosed()
{
    // The frame's close box ends the program as "Beenden" does; closing it
    // after that is the program's own end.
    if (m_watching && !m_ending)
        Answer("close frame");
}

// Turns a wait into one transcript line, `what`, with the rows of a list box in `more` below it.
// The same wait may be reported many times while it lasts; it gets a number the first time and
// again only after an answer.
void RunRecorder::Wait(const ScriptedUser::WaitState& s)
{
    if (m_fd < 0 || m_ending)
        return;
    std::string what;
    std::vector<std::string> more;
    if (s.point == WaitPoint::Modal && s.modal) {
        // Message and file boxes are known by their class, the library's own dialogs by object
        // name, and what is left is noted by its title.
        if (auto* box = qobject_cast<QMessageBox*>(s.modal)) {
            what = "box " + Utf(box->windowTitle()) + ": " + OneLine(Utf(box->text()));
        } else if (auto* files = qobject_cast<QFileDialog*>(s.modal)) {
            what = std::string(files->acceptMode() == QFileDialog::AcceptOpen ? "file open: " : "file save: ") +
                   Utf(files->windowTitle());
        } else if (s.modal->objectName() == QLatin1String("IDD_TYXLISTBOX")) {
            what = "list " + Utf(s.modal->windowTitle());
            if (auto* list = s.modal->findChild<QListWidget*>(QString::number(kList)))
                for (int i = 0; i < list->count(); ++i)
                    more.push_back("    | " + Utf(list->item(i)->text()));
        } else if (s.modal->objectName() == QLatin1String("MATRIX3X3")) {
            what = "matrix:";
            for (int k = 1; k <= 9; ++k)
                if (auto* edit = s.modal->findChild<QLineEdit*>(QString::number(k)))
                    what += " " + Utf(edit->text());
        } else {
            what = "dialog " + Utf(s.modal->windowTitle());
        }
    } else if (s.point == WaitPoint::Blocking) {
        const std::string kind = ScriptedUser::PadWaitKind();
        const std::string line = Utf(ScriptedUser::PadItemText(kLine));
        // Remembered for two uses: the last branch does not report this text again as a change,
        // and the comparison below can leave out the value field.
        m_padText = line;
        if (kind == "OK")
            what = "pad OK: " + line + " [" + Utf(ScriptedUser::PadItemText(kEntry)) + "]";
        else if (kind == "Ja")
            what = "pad Ja/Nein: " + line;
        else if (!kind.empty())
            what = "pad " + Utf(kind) + ": " + line;
        else if (ScriptedUser::AtClickWait()) {
            // The title belongs to the MDI frame around the image, which is the parent of the
            // image's own widget.
            QWidget* window = ScriptedUser::WaitingImageWindow();
            QWidget* sub = window ? window->parentWidget() : nullptr;
            what = "click: " + (sub ? Utf(sub->windowTitle()) : std::string());
        } else if (ScriptedUser::MenuEnabled(103))
            what = "idle";
        else
            what = "wait";
    } else {
        // While the program runs on (GO mode, long operators) its pad line
        // changes without a wait; each new text is noted once.
        if (QWidget* pad = ScriptedUser::Pad(); pad && pad->isVisible()) {
            const std::string line = Utf(ScriptedUser::PadItemText(kLine));
            if (line != m_padText) {
                m_padText = line;
                Line("    pad text: " + line);
            }
        }
        // Not a wait: it gets no number and no images, and m_lastWait stays as it was.
        return;
    }
    // Typing into the value field or the matrix changes what the wait shows,
    // not which wait it is: the wait is numbered once, with its proposal.
    std::string same = what;
    if (same.rfind("pad OK: ", 0) == 0)
        same = "pad OK: " + m_padText;
    else if (same.rfind("matrix:", 0) == 0)
        same = "matrix:";
    // With the pad line "Wert", both "pad OK: Wert [5]" and "pad OK: Wert [57]" give the key "pad
    // OK: Wert@0". The dialog's address tells two boxes with the same text apart; it is 0 when
    // there is no dialog.
    const std::string key = same + "@" + std::to_string(reinterpret_cast<std::uintptr_t>(s.modal));
    if (!m_answered && key == m_lastWait)
        return;
    m_lastWait = key;
    m_answered = false;
    ++m_waits;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", m_waits);
    Line(std::string(number) + " " + what);
    for (const std::string& l : more)
        Line(l);
    // After the wait's own line, so that the image lines stand beneath it.
    Images(m_waits);
    // Only for a person: in an answered run the shell's onPlayed hook reports the answers, and
    // connected buttons could note them a second time.
    if (m_watching && s.modal)
        Connect(s.modal);
    if (m_watching)
        Connect(ScriptedUser::Pad());
}

void RunRecorder::Images(int wait)
{
    auto* area = qobject_cast<QMdiArea*>(WidgetOf(TyxWindowMDI::GetClient()));
    if (!area)
        return;
    std::set<std::string> used;
    // Holds the windows present in this pass and replaces m_shown at the end. A window gone by
    // then is forgotten, so a later one with the same handle is not compared with its picture.
    std::map<std::uintptr_t, std::uint64_t> now;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        QWidget* content = sub->widget();
        if (!content)
            continue;
        const QImage image = ShownImage(content);
        if (image.isNull())
            continue;
        const std::string title = Utf(sub->windowTitle());
        // The title counts as well, so a window that is renamed is saved again under its new name.
        std::uint64_t hash = Fnv(title.data(), title.size());
        // The size has to go in by itself: black 8-bit images of 2 x 8 and 4 x 4 both consist of
        // 16 zero bytes.
        hash += std::uint64_t(image.width()) * 65537u + std::uint64_t(image.height());
        // Row by row: the padding at the end of each row is undefined.
        const auto rowBytes = std::size_t(image.width()) * std::size_t(image.depth() / 8);
        for (int y = 0; y < image.height(); ++y)
            hash = Fnv(image.constScanLine(y), rowBytes, hash);
        // A new palette changes the picture on the screen while the pixel bytes stay the same.
        for (QRgb c : image.colorTable())
            hash = Fnv(&c, sizeof c, hash);
        const auto handle = reinterpret_cast<std::uintptr_t>(HandleOf(content));
        // Entered before the comparison, so that unchanged windows are carried over too.
        now[handle] = hash;
        const auto seen = m_shown.find(handle);
        if (seen != m_shown.end() && seen->second == hash)
            continue;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d-", wait);
        std::string name = prefix + SafeName(title);
        // Two windows called "Bild" at wait 7 become 007-Bild.png and 007-Bild-2.png. Different
        // waits cannot clash because of the number in front.
        for (int k = 2; used.count(name); ++k)
            name = prefix + SafeName(title) + "-" + std::to_string(k);
        used.insert(name);
        name += ".png";
        // Noted before it is written: a run broken off in between leaves at worst a name without a
        // file, which the next record accepts, and not a file it would refuse.
        Note(name);
        if (SavePng(image, QDir(QString::fromStdString(m_folder)).filePath(QString::fromStdString(name))))
            Line("    image " + name);
        else
            Missing(name);
    }
    m_shown = std::move(now);
}

// Makes the controls of the pad or a dialog report what the person does with them. m_watcher must
// exist by now, since it is the context of every connection here.
void RunRecorder::Connect(QWidget* root)
{
    if (!root || root->property("quolRecorded").toBool())
        return;
    // The mark keeps a widget from being connected twice, which would note each click twice; Wait
    // passes the pad in at every new wait.
    root->setProperty("quolRecorded", true);
    if (root == ScriptedUser::Pad()) {
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            // An object name that is no number gives 0, which PadClicked ignores.
            const int id = b->objectName().toInt();
            QObject::connect(b, &QAbstractButton::clicked, m_watcher, [this, id] { PadClicked(id); });
        }
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(root)) {
        QObject::connect(box, &QMessageBox::buttonClicked, m_watcher, [this, box](QAbstractButton* b) {
            const auto which = box->standardButton(b);
            Answer(which == QMessageBox::Yes ? "ja" : which == QMessageBox::No ? "nein" : "ok");
        });
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(root)) {
        // finished comes for acceptance and for every way of calling the box off, so one handler
        // covers both.
        QObject::connect(files, &QDialog::finished, m_watcher, [this, files](int result) {
            if (result != QDialog::Accepted || files->selectedFiles().isEmpty()) {
                Answer("cancel");
                return;
            }
            const bool open = files->acceptMode() == QFileDialog::AcceptOpen;
            Answer(std::string(open ? "open " : "save ") + FileWord(files->selectedFiles().first()));
        });
        return;
    }
    const bool listBox = root->objectName() == QLatin1String("IDD_TYXLISTBOX");
    const bool matrix = root->objectName() == QLatin1String("MATRIX3X3");
    if (listBox) {
        if (auto* list = root->findChild<QListWidget*>(QString::number(kList)))
            QObject::connect(list, &QListWidget::itemDoubleClicked, m_watcher,
                             [this, list](QListWidgetItem* item) {
                                 // Rows count from 0 in Qt and from 1 in an answer.
                                 Answer("listbox " + std::to_string(list->row(item) + 1));
                             });
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const int id = b->objectName().toInt();
        QObject::connect(b, &QAbstractButton::clicked, m_watcher, [this, root, b, id, listBox, matrix] {
            if (listBox && id == 1) {
                auto* list = root->findChild<QListWidget*>(QString::number(kList));
                // A list can have a current row that is not selected, and that is no choice: it is
                // noted as "ok". With no list the row is -1, which also keeps the next line from
                // using the null pointer.
                const int row = list ? list->currentRow() : -1;
                Answer(row >= 0 && list->currentItem()->isSelected() ? "listbox " + std::to_string(row + 1) : "ok");
            } else if (listBox && id == 3) {
                Answer("listbox save");
            } else if (matrix && id == 102) {
                std::string words = "matrix";
                // Read at the click, so the answer holds the nine values as the person left them
                // and not the proposal noted with the wait.
                for (int k = 1; k <= 9; ++k)
                    if (auto* edit = root->findChild<QLineEdit*>(QString::number(k)))
                        words += " " + Utf(edit->text());
                Answer(words);
            } else if ((listBox && id == 2) || (matrix && id == 103)) {
                Answer("cancel");
            } else {
                QString text = b->text();
                // The '&' marks the shortcut letter and is no part of the name: "&Weiter" is noted
                // as "button Weiter".
                Answer("button " + Utf(text.remove('&')));
            }
        });
    }
}

// The same two buttons mean different things from wait to wait, so the kind of wait decides the
// word: kStep is "value ..." at OK and "ja" at Ja, where kGo is "cancel" and "nein". At other
// waits they are "step" (or "ende") and "go".
void RunRecorder::PadClicked(int id)
{
    const std::string kind = ScriptedUser::PadWaitKind();
    if (id == kStep) {
        if (kind == "OK")
            Answer("value " + Utf(ScriptedUser::PadItemText(kEntry)));
        else
            Answer(kind == "Ja" ? "ja" : kind == "Ende" ? "ende" : "step");
    } else if (id == kGo) {
        Answer(kind == "OK" ? "cancel" : kind == "Ja" ? "nein" : "go");
    } else if (auto word = kArrowWords.find(id); word != kArrowWords.end()) {
        Answer(std::string("arrow ") + word->second);
    }
}

// Needs the application object, as the event filter is installed on it. Finish undoes the hook;
// the destructor removes the filter.
void RunRecorder::WatchPerson()
{
    m_watching = true;
    if (!m_watcher) {
        m_watcher = new PersonWatcher(*this);
        qApp->installEventFilter(m_watcher);
    }
    // Observes every wait and leaves it to the person (or to a hook that
    // stands in for one).
    m_previousHook = SetUserWaitHook([this](WaitPoint point, QWidget* modal) {
        if (point == WaitPoint::Blocking) {
            // The menu is there once the frame is; its commands are answers too.
            if (auto* frame = qobject_cast<QMainWindow*>(WidgetOf(TyxWindowMDI::GetFrame()));
                frame && !frame->property("quolRecorded").toBool()) {
                frame->setProperty("quolRecorded", true);
                for (QAction* action : frame->findChildren<QAction*>()) {
                    const int id = action->objectName().toInt();
                    // Entries without a number of their own, such as separators, are no answers.
                    if (id == 0)
                        continue;
                    QObject::connect(action, &QAction::triggered, m_watcher, [this, id, action] {
                        QString text = action->text();
                        text.remove('&');
                        if (text.endsWith(QLatin1String("...")))
                            text.chop(3);
                        // "&Laden..." is noted as "menu Laden". The word "beenden" also makes
                        // Answer set m_ending, after which no more waits are noted.
                        Answer(id == 101 ? "beenden" : id == 103 ? "start" : "menu " + Utf(text));
                    });
                }
            }
        }
        // Noted before the earlier hook runs: that hook may answer the wait, and the answer has to
        // stand below it.
        Wait(ScriptedUser::WaitState{point, modal});
        return m_previousHook ? m_previousHook(point, modal) : false;
    });
}

// Makes the folders up to `file` inside the record, noting each for the next record.
bool RunRecorder::MakeFolders(const QString& relativeFile)
{
    QString made;
    const QStringList parts = relativeFile.split('/');
    const QDir root(QString::fromStdString(m_folder));
    // Stops before the last part, which is the file: "files/a/b.tif" makes "files" and then
    // "files/a".
    for (int i = 0; i + 1 < parts.size(); ++i) {
        made += (made.isEmpty() ? "" : "/") + parts[i];
        if (!root.exists(made) && !root.mkdir(made))
            return false;
    }
    return true;
}

bool RunRecorder::CopyIntoRecord(const QString& from, const QString& relative)
{
    // In the manifest before the copy begins, for the same reason as the images.
    Note(relative.toStdString());
    const QString to = QDir(QString::fromStdString(m_folder)).filePath(relative);
    if (MakeFolders(relative) && CopyWhole(from, to))
        return true;
    Missing(relative.toStdString());
    // No empty folders for a copy that is not there.
    const QDir root(QString::fromStdString(m_folder));
    // Goes upwards from the file's folder: "files/a", then "files", then "." ends it. rmdir
    // refuses a folder that still holds something, and then the ones above it cannot be empty
    // either.
    for (QString up = QFileInfo(relative).path(); up != "." && !up.isEmpty(); up = QFileInfo(up).path())
        if (!root.rmdir(up))
            break;
    return false;
}

void RunRecorder::Finish(int exitCode, const std::string& message, const std::vector<std::string>& saved)
{
    // Does nothing if the record was never opened or is finished already, so a second call is
    // harmless.
    if (m_fd < 0)
        return;
    // From here on this function writes the end line; a signal arriving now must not add another.
    s_endFd = -1;
    if (m_watching) {
        // The hook captures this object, so the earlier one is put back before the record is
        // closed.
        SetUserWaitHook(std::move(m_previousHook));
        m_watching = false;
    }
    // The data files the run created or changed.
    QDirIterator files(QString::fromStdString(m_datenFolder), QDir::Files, QDirIterator::Subdirectories);
    const QDir daten(QString::fromStdString(m_datenFolder));
    const QDir target(QDir(QString::fromStdString(m_folder)).filePath("files"));
    std::vector<QString> written;
    while (files.hasNext()) {
        const QString file = files.next();
        const auto before = m_daten.find(file.toStdString());
        // Tested before the hash, which would read the whole file into memory.
        if (QFileInfo(file).size() > qint64(kMaxCopiedFile))
            continue;
        // A file that was not in the listing is new and is taken whatever its hash.
        if (before != m_daten.end() && before->second == FileHash(file))
            continue;
        written.push_back(file);
    }
    // The iterator gives no fixed order; sorting lists the same files in the same order in every
    // record.
    std::sort(written.begin(), written.end());
    for (const QString& file : written) {
        const QString relative = daten.relativeFilePath(file);
        if (CopyIntoRecord(file, "files/" + relative))
            Line("file " + relative.toStdString());
    }
    // Saved outside the data folder: under files/ by name, unless a data file has it.
    for (const std::string& path : saved) {
        const QString file = QString::fromStdString(path);
        const QString name = QFileInfo(file).fileName();
        // Files in the data folder were dealt with by the loop above. A name already under files/
        // keeps its first owner, also when two saved files from different folders share it.
        if (file.startsWith(daten.absolutePath() + '/') || !QFileInfo(file).isFile() || target.exists(name))
            continue;
        if (CopyIntoRecord(file, "files/" + name))
            Line("file " + name.toStdString());
    }
    // A record with parts missing says so in its last line, and a run that
    // ended well then does not end with 0 there either.
    int code = exitCode;
    std::string why = message;
    if (!m_missing.empty()) {
        // Same rule as RecordOutcome in the shell, so the transcript and the process agree on the
        // code. A code other than 0 is kept, as it says more about the run.
        code = code == 0 ? kExitUsage : code;
        why += (why.empty() ? "" : "; ") + std::string("the record is incomplete: ") +
               std::to_string(m_missing.size()) + (m_missing.size() == 1 ? " file" : " files") + " missing";
    }
    // Gives the end line one try even after a failed write. Line has cut the file back to whole
    // lines, so the end line starts on a line of its own.
    m_transcriptBroken = false;
    Line("end " + std::to_string(code) + (why.empty() ? "" : ": " + why));
    // Nothing of the record written at all: no empty files left behind.
    struct stat st;
    // Asked while the descriptors are open; the files are unlinked after closing.
    const bool emptyTranscript = ::fstat(m_fd, &st) == 0 && st.st_size == 0;
    const bool emptyManifest = m_manifestFd >= 0 && ::fstat(m_manifestFd, &st) == 0 && st.st_size == 0;
    // An error that the system held back can show up at fsync or close. It is too late for the end
    // line then, but WriteError still reports it, so the shell must ask for that after Finish.
    if (::fsync(m_fd) != 0 && !emptyTranscript)
        Missing("transcript.txt");
    if (::close(m_fd) != 0)
        Missing("transcript.txt");
    // Set to -1 so that Close, which the destructor calls, does not close the number again.
    m_fd = -1;
    if (m_manifestFd >= 0 && ::close(m_manifestFd) != 0)
        Missing(kManifest);
    m_manifestFd = -1;
    if (emptyTranscript)
        ::unlink((m_folder + "/transcript.txt").c_str());
    if (emptyManifest)
        ::unlink((m_folder + "/" + kManifest).c_str());
    if (m_createdFolder)
        ::rmdir(m_folder.c_str()); // only if nothing is in it
}

// Keeps a text of several lines on one transcript line: a carriage return is dropped and a line
// feed becomes a backslash and an n, so CR LF gives a single "\n" in print.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace quol

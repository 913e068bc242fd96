/*
 * Writes the record of a run while it goes on. Open starts the transcript and hashes the data
 * folder; Wait then numbers the places where the program stops and has Images save the changed
 * pictures, while Answer adds the replies between them. In watched runs a wait hook, an event
 * filter and the handlers that Connect attaches to dialogs turn a person's actions into the same
 * answers. m_lastWait and m_answered, shared by both sides, decide whether a wait is new. Finish
 * compares the data folder with the first hashes, copies what differs and closes the transcript;
 * lines outside Open and Finish are dropped.
 */
#include "RunRecorder.h"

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

#include <map>

namespace quol {
namespace {

// Controls are found by number: the object name of a widget is its number in decimal, so these
// values must match the names the widgets carry.
constexpr int kStep = 6;
constexpr int kGo = 7;
constexpr int kLine = 100;
constexpr int kEntry = 104;
constexpr int kList = 1011;
// 64u << 20 is 67108864 bytes (64 MiB). Finish passes over a larger file of the data folder
// without a line in the transcript.
constexpr std::size_t kMaxCopiedFile = 64u << 20;

const std::map<int, const char*> kArrowWords = {
    {1003, "<<"}, {1002, "<"}, {1000, ">"}, {1001, ">>"},
    {1004, "up >"}, {1005, "up >>"}, {1006, "down <"}, {1007, "down <<"},
};

// The argument's type decides the conversion: a QString becomes UTF-8, a std::string is read as
// code page 1252. Text that is already UTF-8 in a std::string must not go through here again, or
// its non-ASCII letters are encoded twice.
std::string Utf(const QString& s) { return s.toStdString(); }
std::string Utf(const std::string& cp) { return Cp1252ToUtf8(cp.c_str()); }


// The third argument continues an earlier hash: hashing A and passing the result as h for B gives
// the same value as hashing A and B in one piece. The multiplication wraps modulo 2^64, which
// unsigned arithmetic defines.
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
    // A file that cannot be opened hashes to 0, so one that is unreadable both at the start and at
    // the end counts as unchanged.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const auto changed = std::uint64_t(QFileInfo(path).lastModified().toMSecsSinceEpoch());
    return Fnv(bytes.constData(), std::size_t(bytes.size()), Fnv(&changed, sizeof changed));
}

// Naming the member through a derived class is what C++ asks for when a pointer to a protected
// member is formed; the pointer then works on a plain TyxDIBitmap, so no object of this type is
// needed.
struct PaletteOf : TyxDIBitmap {
    static const RGBQUAD* Table(const TyxDIBitmap& image) { return (image.*(&PaletteOf::colourTable))(); }
};

// The image an image window shows, as it is stored: 8-bit with its colour
// table, 24-bit as RGB. Null when the window shows none.
QImage ShownImage(QWidget* content)
{
    // The dynamic casts below find out which kind of image window this is. A null pointer passes
    // through both of them and ends in the empty image.
    auto* child = static_cast<TyxChildMDI*>(GetWindowPointer(HandleOf(content)));
    if (auto* grey = dynamic_cast<TyxBitmapWindow*>(child)) {
        TyxDIBitmap* image = grey->GetDIBitmap();
        if (!image || image->Width() <= 0 || image->Height() <= 0)
            return {};
        QImage out(image->Width(), image->Height(), QImage::Format_Indexed8);
        const RGBQUAD* table = PaletteOf::Table(*image);
        QList<QRgb> colours;
        // All 256 entries are filled, so every possible pixel byte has a colour. Without a table
        // the value itself is the grey level: 200 becomes (200, 200, 200).
        for (int i = 0; i < 256; ++i)
            colours.push_back(table ? qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) : qRgb(i, i, i));
        out.setColorTable(colours);
        // Copied row by row because the rows of a QImage are padded to multiples of four bytes: a
        // row 5 pixels wide takes 8 bytes there, and one block copy would shift the rows that
        // follow.
        for (int y = 0; y < image->Height(); ++y)
            std::copy_n(image->Row(y), image->Width(), out.scanLine(y));
        return out;
    }
    if (auto* colour = dynamic_cast<TyxBitmap24Window*>(child)) {
        TyxDIBitmap24* image = colour->GetDIBitmap();
        if (!image || image->Width() <= 0 || image->Height() <= 0)
            return {};
        // The stored rows hold blue first, so they are copied unchanged into a format with that
        // byte order, three bytes to a pixel, and Qt swaps the channels in the conversion at the
        // end.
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
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return ReplaceFileContents(path.toStdString(), bytes.constData(), std::size_t(bytes.size()));
}

// readAll returns what it got even when reading breaks off, so the error state is asked
// afterwards; the target is replaced only when the source was read without one.
bool CopyWhole(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    return in.error() == QFileDevice::NoError &&
           ReplaceFileContents(to.toStdString(), bytes.constData(), std::size_t(bytes.size()));
}

// The path is relative to the current directory and is resolved at the call, so the result changes
// when the program changes its directory.
QString DatenFolder() { return QFileInfo(QString::fromUtf8(NativePath("..\\DATEN").c_str())).absoluteFilePath(); }

// A chosen file as the transcript names it: inside the data folder by its
// name there, elsewhere as chosen.
std::string FileWord(const QString& path)
{
    const QString daten = DatenFolder();
    const QString full = QFileInfo(path).absoluteFilePath();
    // The slash belongs to the test: without it a neighbour such as DATEN2/a.bmp would count as
    // inside. With it DATEN/sub/a.bmp becomes sub/a.bmp, the + 1 skipping the slash.
    if (full.startsWith(daten + '/'))
        return Utf(full.mid(daten.size() + 1));
    return Utf(full);
}

// What the person does, seen from outside: Escape and clicks into the waiting image window.
class PersonWatcher : public QObject {
public:
    explicit PersonWatcher(RunRecorder& recorder) : m_recorder(recorder) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Close && object == WidgetOf(TyxWindowMDI::GetFrame())) {
            m_recorder.FrameClosed();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Qt offers a key that a widget ignores to its parents as well, and the filter sees
            // each of these deliveries. Comparing with the focus object counts the key press once;
            // auto-repeat from a held key is left out too.
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && object == QApplication::focusObject())
                m_recorder.Answer("escape");
        } else if (event->type() == QEvent::MouseButtonRelease && ScriptedUser::AtClickWait() &&
                   object == ScriptedUser::WaitingImageWindow()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* content = static_cast<QWidget*>(object);
            const QImage image = ShownImage(content);
            // The position is scaled from the window's size to the image's pixels and cut to whole
            // numbers: for an image 512 wide in a window 256 wide, x = 100 becomes 200. The test
            // for zero sizes guards the divisions.
            if (!image.isNull() && content->width() > 0 && content->height() > 0) {
                const int x = int(mouse->position().x() * image.width() / content->width());
                const int y = int(mouse->position().y() * image.height() / content->height());
                m_recorder.Answer(std::string(mouse->button() == Qt::RightButton ? "rightclick " : "click ") +
                                  std::to_string(x) + " " + std::to_string(y));
            }
        }
        // False lets the event go on to its receiver, so watching does not change what the program
        // gets.
        return false;
    }

private:
    RunRecorder& m_recorder;
};

} // namespace

RunRecorder::RunRecorder() = default;

// The application object may be gone by now, in which case there is no filter left to remove.
// Deleting the watcher also ends the signal connections, since it is their context object; their
// lambdas hold this recorder's address.
RunRecorder::~RunRecorder()
{
    if (m_watcher && qApp)
        qApp->removeEventFilter(m_watcher);
    delete m_watcher;
}

std::string RunRecorder::SafeName(const std::string& utf8Title)
{
    QString out;
    // A gap is only remembered here and written when the next kept character arrives, so a run of
    // other characters gives one '_' and none at the start: "Bild 1: neu" becomes "Bild_1_neu".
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
    if (out.size() > 60)
        out.truncate(60);
    // A title without a single kept character would leave an empty file name, so a fixed word
    // takes its place.
    return out.isEmpty() ? "Fenster" : out.toStdString();
}

bool RunRecorder::Open(const std::string& folder, const std::string& program, std::string& error)
{
    const QString path = QString::fromUtf8(folder.c_str());
    QDir dir(path);
    if (!dir.mkpath(".")) {
        error = folder + ": cannot create the record folder";
        return false;
    }
    // An earlier record in the same folder would mix with this one; any other
    // folder with something in it is not ours to clear.
    if (dir.exists("transcript.txt")) {
        // Three digits, anything, a hyphen: this also catches names from wait 1000 on, such as
        // 1000-Bild.png. Other files in the folder stay.
        for (const QString& name : dir.entryList({"[0-9][0-9][0-9]*-*.png"}, QDir::Files))
            dir.remove(name);
        // Finish leaves out a file saved elsewhere when its name is already taken under files/, so
        // old copies would hide new ones.
        QDir(dir.filePath("files")).removeRecursively();
    } else if (!dir.isEmpty()) {
        error = folder + ": the folder is not empty and holds no record";
        return false;
    }
    // Kept as an absolute path, because pictures and copies are written later, when the current
    // directory may be another one.
    m_folder = QFileInfo(path).absoluteFilePath().toStdString();
    const std::string transcript = dir.filePath("transcript.txt").toStdString();
    // A pipe in its place would block the opening until someone reads it.
    if (QFileInfo::exists(QString::fromStdString(transcript)) && !IsRegularFile(transcript)) {
        error = folder + ": cannot write transcript.txt";
        return false;
    }
    m_out.open(transcript, std::ios::binary | std::ios::trunc);
    if (!m_out) {
        error = folder + ": cannot write transcript.txt";
        return false;
    }
    Line("# " + program);
    NoteDatenFiles();
    return true;
}

void RunRecorder::NoteDatenFiles()
{
    m_datenFolder = DatenFolder().toStdString();
    // Cleared first, so that a second call from another directory replaces the earlier list.
    // Finish searches the folder remembered here, wherever the program stands by then.
    m_daten.clear();
    QDirIterator files(QString::fromStdString(m_datenFolder), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        m_daten[file.toStdString()] = FileHash(file);
    }
}

void RunRecorder::Line(const std::string& utf8)
{
    if (!m_out.is_open())
        return;
    m_out << utf8 << '\n';
    // Flushed after each line: what was written so far survives a crash of the program, and a full
    // disk shows at the line it hits instead of at the end.
    m_out.flush();
    if (!m_out)
        Missing("transcript.txt");
}

void RunRecorder::Missing(const std::string& what)
{
    // The first failure is kept; later ones do not overwrite it.
    if (m_writeError.empty())
        m_writeError = m_folder + ": the record is incomplete: cannot write " + what;
}

void RunRecorder::Answer(const std::string& text)
{
    // Marking the wait as answered lets the same question be written again with a new number if
    // the program asks it once more.
    Line("    > " + text);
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

void RunRecorder::Wait(const ScriptedUser::WaitState& s)
{
    // Once the end has been chosen, further passes of the message loops are not numbered.
    if (!m_out.is_open() || m_ending)
        return;
    std::string what;
    std::vector<std::string> more;
    // The kinds of dialog are tried from the particular to the general; one that fits none is
    // noted by its title. A modal wait without a widget falls through to the last branch and is
    // treated like a poll.
    if (s.point == WaitPoint::Modal && s.modal) {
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
        // The pad's own kinds come first. With no kind set, a wait for a click in an image is told
        // from the idle state, which is recognised by menu command 103, the start command, being
        // enabled.
        const std::string kind = ScriptedUser::PadWaitKind();
        const std::string line = Utf(ScriptedUser::PadItemText(kLine));
        // Remembered so that a later poll does not write this line again as a new pad text.
        m_padText = line;
        if (kind == "OK")
            what = "pad OK: " + line + " [" + Utf(ScriptedUser::PadItemText(kEntry)) + "]";
        else if (kind == "Ja")
            what = "pad Ja/Nein: " + line;
        else if (!kind.empty())
            what = "pad " + Utf(kind) + ": " + line;
        else if (ScriptedUser::AtClickWait()) {
            // The title is on the subwindow around the image window, hence the step to the parent.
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
        return;
    }
    // Typing into the value field or the matrix changes what the wait shows,
    // not which wait it is: the wait is numbered once, with its proposal.
    std::string same = what;
    // "pad OK: T [1]" and "pad OK: T [12]" both shrink to "pad OK: T", so a value half typed does
    // not look like a new wait. The line written below still uses the full text.
    if (same.rfind("pad OK: ", 0) == 0)
        same = "pad OK: " + m_padText;
    else if (same.rfind("matrix:", 0) == 0)
        same = "matrix:";
    // The dialog's address separates two dialogs with the same text, for instance one opened on
    // top of the other.
    const std::string key = same + "@" + std::to_string(reinterpret_cast<std::uintptr_t>(s.modal));
    // Both conditions are needed: the hook reports a standing wait repeatedly, which must give one
    // entry, while the same wait after an answer is a new one. m_answered starts as true, so the
    // first wait gets through.
    if (!m_answered && key == m_lastWait)
        return;
    m_lastWait = key;
    m_answered = false;
    ++m_waits;
    char number[16];
    // At least three digits, so that names sort in order: 7 gives 007, 1000 gives 1000.
    std::snprintf(number, sizeof number, "%03d", m_waits);
    Line(std::string(number) + " " + what);
    for (const std::string& l : more)
        Line(l);
    Images(m_waits);
    // Handlers are attached at the first sight of a dialog, before the person has answered it. In
    // runs that are not watched they are left off, so that an answer is not noted a second time by
    // a click.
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
    std::map<std::uintptr_t, std::uint64_t> now;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        QWidget* content = sub->widget();
        if (!content)
            continue;
        const QImage image = ShownImage(content);
        if (image.isNull())
            continue;
        const std::string title = Utf(sub->windowTitle());
        // The title is part of the hash, so a window that is only renamed gets a new picture as
        // well.
        std::uint64_t hash = Fnv(title.data(), title.size());
        // The factor keeps sizes with swapped sides apart: 2 by 3 adds 131077, 3 by 2 adds 196613.
        hash += std::uint64_t(image.width()) * 65537u + std::uint64_t(image.height());
        // Row by row: the padding at the end of each row is undefined.
        const auto rowBytes = std::size_t(image.width()) * std::size_t(image.depth() / 8);
        for (int y = 0; y < image.height(); ++y)
            hash = Fnv(image.constScanLine(y), rowBytes, hash);
        // A changed palette changes the picture though the pixel bytes stay the same. For 24-bit
        // images the table is empty.
        for (QRgb c : image.colorTable())
            hash = Fnv(&c, sizeof c, hash);
        const auto handle = reinterpret_cast<std::uintptr_t>(HandleOf(content));
        // Entered before the comparison, so that windows with unchanged content stay known for the
        // next wait too.
        now[handle] = hash;
        const auto seen = m_shown.find(handle);
        if (seen != m_shown.end() && seen->second == hash)
            continue;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d-", wait);
        std::string name = prefix + SafeName(title);
        // Different titles can give the same safe name; the second window of a wait then becomes
        // 003-Bild-2, the third 003-Bild-3.
        for (int k = 2; used.count(name); ++k)
            name = prefix + SafeName(title) + "-" + std::to_string(k);
        used.insert(name);
        name += ".png";
        if (SavePng(image, QDir(QString::fromStdString(m_folder)).filePath(QString::fromStdString(name))))
            Line("    image " + name);
        else
            Missing(name);
    }
    // Replaced as a whole, which forgets closed or emptied windows: their handle may be used
    // again, and an image that comes back is saved anew.
    m_shown = std::move(now);
}

void RunRecorder::Connect(QWidget* root)
{
    // The mark sits on the widget itself: a widget seen at several waits is connected once, and a
    // newly made dialog starts without it. A second connection would write each answer twice.
    if (!root || root->property("quolRecorded").toBool())
        return;
    root->setProperty("quolRecorded", true);
    if (root == ScriptedUser::Pad()) {
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            // A name that is not a number gives 0, which PadClicked passes over.
            const int id = b->objectName().toInt();
            QObject::connect(b, &QAbstractButton::clicked, m_watcher, [this, id] { PadClicked(id); });
        }
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(root)) {
        QObject::connect(box, &QMessageBox::buttonClicked, m_watcher, [this, box](QAbstractButton* b) {
            const auto which = box->standardButton(b);
            // Boxes with buttons other than Yes and No all answer "ok".
            Answer(which == QMessageBox::Yes ? "ja" : which == QMessageBox::No ? "nein" : "ok");
        });
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(root)) {
        QObject::connect(files, &QDialog::finished, m_watcher, [this, files](int result) {
            // Accepting without a chosen file counts as cancelled, which also keeps first() off an
            // empty list.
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
                                 // Rows count from 0 in Qt and from 1 in the answers: a double
                                 // click on row 2 gives "listbox 3".
                                 Answer("listbox " + std::to_string(list->row(item) + 1));
                             });
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const int id = b->objectName().toInt();
        QObject::connect(b, &QAbstractButton::clicked, m_watcher, [this, root, b, id, listBox, matrix] {
            if (listBox && id == 1) {
                auto* list = root->findChild<QListWidget*>(QString::number(kList));
                const int row = list ? list->currentRow() : -1;
                // A list can have a current row that is not selected, so both are asked. Without a
                // list the row is -1 and the pointer is not touched.
                Answer(row >= 0 && list->currentItem()->isSelected() ? "listbox " + std::to_string(row + 1) : "ok");
            } else if (listBox && id == 3) {
                Answer("listbox save");
            } else if (matrix && id == 102) {
                std::string words = "matrix";
                for (int k = 1; k <= 9; ++k)
                    if (auto* edit = root->findChild<QLineEdit*>(QString::number(k)))
                        words += " " + Utf(edit->text());
                Answer(words);
            } else if ((listBox && id == 2) || (matrix && id == 103)) {
                Answer("cancel");
            } else {
                QString text = b->text();
                // The ampersand only marks the shortcut letter. It is removed from a copy, so the
                // button keeps its text.
                Answer("button " + Utf(text.remove('&')));
            }
        });
    }
}

void RunRecorder::PadClicked(int id)
{
    // The two main buttons change their meaning with the wait: for a value, step confirms it and
    // go cancels; for a yes/no question they are "ja" and "nein"; otherwise they step or run on.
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
                    // Actions without a number as their name are not commands of the program and
                    // are left unconnected.
                    if (id == 0)
                        continue;
                    QObject::connect(action, &QAction::triggered, m_watcher, [this, id, action] {
                        QString text = action->text();
                        text.remove('&');
                        // "&Open..." is noted as "menu Open".
                        if (text.endsWith(QLatin1String("...")))
                            text.chop(3);
                        // Command 101 must give exactly "beenden", since Answer compares with that
                        // word to recognise the end.
                        Answer(id == 101 ? "beenden" : id == 103 ? "start" : "menu " + Utf(text));
                    });
                }
            }
        }
        // The wait is written before the earlier hook runs, so an answer given by that hook lands
        // below its question. The hook's result is passed on; without one, false leaves the wait
        // to the person.
        Wait(ScriptedUser::WaitState{point, modal});
        return m_previousHook ? m_previousHook(point, modal) : false;
    });
}

void RunRecorder::Finish(int exitCode, const std::string& message, const std::vector<std::string>& saved)
{
    if (!m_out.is_open())
        return;
    if (m_watching) {
        // The earlier hook goes back in before anything else, so no later wait reaches this
        // recorder through its own hook.
        SetUserWaitHook(std::move(m_previousHook));
        m_watching = false;
    }
    // The data files the run created or changed.
    QDirIterator files(QString::fromStdString(m_datenFolder), QDir::Files, QDirIterator::Subdirectories);
    const QDir daten(QString::fromStdString(m_datenFolder));
    const QDir target(QDir(QString::fromStdString(m_folder)).filePath("files"));
    // Collected first and copied afterwards, so the search does not run into the copies if the
    // record lies inside the data folder. Sorting gives a fixed order, which the directory
    // iterator does not promise.
    std::vector<QString> written;
    while (files.hasNext()) {
        const QString file = files.next();
        const auto before = m_daten.find(file.toStdString());
        if (QFileInfo(file).size() > qint64(kMaxCopiedFile))
            continue;
        // A file counts as written when it is new or its hash differs; one that was deleted leaves
        // no line.
        if (before != m_daten.end() && before->second == FileHash(file))
            continue;
        written.push_back(file);
    }
    std::sort(written.begin(), written.end());
    for (const QString& file : written) {
        // The path below the data folder is kept, so sub/a.bmp goes to files/sub/a.bmp and equal
        // names in different folders do not collide.
        const QString relative = daten.relativeFilePath(file);
        const QString copy = target.filePath(relative);
        QDir().mkpath(QFileInfo(copy).absolutePath());
        if (CopyWhole(file, copy))
            Line("file " + relative.toStdString());
        else
            Missing("files/" + relative.toStdString());
    }
    // Saved outside the data folder: under files/ by name, unless a data file has it.
    for (const std::string& path : saved) {
        const QString file = QString::fromStdString(path);
        const QString name = QFileInfo(file).fileName();
        // Files of the data folder were dealt with above. Of two files saved elsewhere under one
        // name, the first keeps it.
        if (file.startsWith(daten.absolutePath() + '/') || !QFileInfo(file).isFile() || target.exists(name))
            continue;
        QDir().mkpath(target.absolutePath());
        if (CopyWhole(file, target.filePath(name)))
            Line("file " + name.toStdString());
        else
            Missing("files/" + name.toStdString());
    }
    Line("end " + std::to_string(exitCode) + (message.empty() ? "" : ": " + message));
    // Closing writes out what is still buffered and can fail itself, so the state is asked once
    // more. A second call of Finish finds the stream closed and does nothing.
    m_out.close();
    if (m_out.fail())
        Missing("transcript.txt");
}

std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Dropping the carriage return makes both styles of line break come out alike: "a\r\nb"
        // and "a\nb" give the same text. Going byte by byte suits UTF-8, whose multi-byte letters
        // contain neither character.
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

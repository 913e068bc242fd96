#include "ImageWindowCore.h"

#include "DibLayout.h"
#include "MemBlock.h"
#include "MessageLoop.h"
#include "Paths.h"
#include "Platform.h"
#include "ReplacingFile.h"
#include "StringTable.h"
#include "Text.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace quol {
namespace {

// Window sides beyond this cannot be told apart in the 16-bit positions of
// the click messages.
constexpr LONG kMaxClientSide = 32767;
// Copies of larger windows are scaled down to this many pixels (64 MB).
constexpr long long kMaxCopyPixels = 4096LL * 4096LL;

const double kZoomSteps[] = {0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0,
                             8.0, 10.0, 12.0, 15.0, 20.0, 25.0, 30.0, 40.0, 50.0};

// The window whose readout the status line shows, if any, and where the pointer is in it.
HWND g_readoutWindow = nullptr;
LPARAM g_readoutWhere = 0;

const char* const kSaveTitle = "Bild speichern unter";

QString Show(const std::string& text) { return QString::fromUtf8(Cp1252ToUtf8(text.c_str())); }

// The image block as a window draws it, locked while the view lives; not
// valid when the block does not hold what its header says.
class BlockView {
public:
    BlockView(void* block, int bitCount) : m_block(block)
    {
        if (!block || (bitCount != 8 && bitCount != 24))
            return;
        m_data = static_cast<const BYTE*>(MemLock(block));
        if (!m_data || MemSize(block) < 40)
            return;
        header = reinterpret_cast<const BITMAPINFOHEADER*>(m_data);
        const std::size_t colourBytes = bitCount == 8 ? 4u * 256u : 0u;
        const unsigned long long needed = DibBlockBytes(header->biWidth, header->biHeight, bitCount, 40 + colourBytes);
        if (header->biBitCount != bitCount || !needed || needed > MemSize(block))
            return;
        width = header->biWidth;
        height = header->biHeight;
        stride = static_cast<std::size_t>(DibStride(width, bitCount));
        colours = colourBytes ? reinterpret_cast<const RGBQUAD*>(m_data + 40) : nullptr;
        bits = m_data + 40 + colourBytes;
        bytes = static_cast<std::size_t>(needed);
        valid = true;
    }
    ~BlockView()
    {
        if (m_data)
            MemUnlock(m_block);
    }
    BlockView(const BlockView&) = delete;
    BlockView& operator=(const BlockView&) = delete;

    // Image row y (0 the top row): rows are stored bottom-up.
    const BYTE* Row(int y) const { return bits + static_cast<std::size_t>(height - 1 - y) * stride; }

    bool valid = false;
    const BITMAPINFOHEADER* header = nullptr;
    const RGBQUAD* colours = nullptr;
    const BYTE* bits = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::size_t bytes = 0;

private:
    void* m_block;
    const BYTE* m_data = nullptr;
};

void ClearReadout(HWND hWnd)
{
    if (g_readoutWindow != hWnd)
        return;
    g_readoutWindow = nullptr;
    SetStatusText(TyxWindowMDI::GetFrame(), nullptr);
}

void ShowReadout(HWND hWnd, void* block, int bitCount, LPARAM where)
{
    const std::string text = PixelReadout(hWnd, block, bitCount, LOWORD(where), HIWORD(where));
    if (text.empty()) {
        ClearReadout(hWnd);
        return;
    }
    g_readoutWindow = hWnd;
    g_readoutWhere = where;
    SetStatusText(TyxWindowMDI::GetFrame(), text.c_str());
}

void ZoomByWheel(TyxChildMDI* window, HWND hWnd, void* block, int bitCount, bool in)
{
    SIZE image{0, 0};
    {
        BlockView view(block, bitCount);
        if (!view.valid)
            return;
        image = SIZE{view.width, view.height};
    }
    const double factor = NextZoomStep(image.cx, GetClientRect(hWnd).right, in);
    if (factor <= 0)
        return;
    const SIZE target = BitmapClientSize(image, 1, factor);
    if (target.cx > kMaxClientSide || target.cy > kMaxClientSide)
        return;
    window->SizeClientArea(target.cx, target.cy);
}

void CopyShownImage(HWND hWnd)
{
    const QImage shown = RenderChild(hWnd, kMaxCopyPixels);
    if (!shown.isNull())
        QGuiApplication::clipboard()->setImage(shown);
}

// The image at its own size, in the colours of its colour table.
QImage PngPicture(const BlockView& view, int bitCount)
{
    QImage picture(view.width, view.height, bitCount == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (picture.isNull()) // no memory for a second copy of a large image
        return picture;
    if (bitCount == 8) {
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(view.colours[i].rgbRed, view.colours[i].rgbGreen, view.colours[i].rgbBlue);
        picture.setColorTable(table);
    }
    for (int y = 0; y < view.height; ++y) {
        const BYTE* from = view.Row(y);
        uchar* to = picture.scanLine(y);
        if (bitCount == 8) {
            std::memcpy(to, from, static_cast<std::size_t>(view.width));
            continue;
        }
        for (int x = 0; x < view.width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return picture;
}

void PutLe(QByteArray& out, std::size_t at, unsigned long value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[static_cast<qsizetype>(at) + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The file the image classes write: file header, then the block with an
// uncompressed header, written from the block itself (no copy of a large
// image in memory).
bool WriteBmpBytes(QIODevice& file, const BlockView& view)
{
    constexpr std::size_t kInfoHeader = 40;
    const std::size_t pixelOffset = 14 + (view.bytes - view.stride * static_cast<std::size_t>(view.height));
    QByteArray head(static_cast<qsizetype>(14 + kInfoHeader), '\0');
    head[0] = 'B';
    head[1] = 'M';
    PutLe(head, 2, static_cast<unsigned long>(14 + view.bytes), 4);
    PutLe(head, 10, static_cast<unsigned long>(pixelOffset), 4);
    std::memcpy(head.data() + 14, view.header, kInfoHeader);
    // biCompression and biSizeImage; the header is not aligned behind the file header.
    PutLe(head, 14 + 16, BI_RGB, 4);
    PutLe(head, 14 + 20, static_cast<unsigned long>(view.stride * static_cast<std::size_t>(view.height)), 4);
    const qint64 rest = static_cast<qint64>(view.bytes - kInfoHeader);
    return file.write(head) == head.size() &&
           file.write(reinterpret_cast<const char*>(view.header) + kInfoHeader, rest) == rest;
}

// A plain file name from the window's title.
QString SuggestedName(HWND hWnd)
{
    QWidget* content = WidgetOf(hWnd);
    QString name = content ? content->windowTitle().trimmed() : QString();
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Bild");
    // A file name holds at most 255 bytes; a long title is cut, never a letter in two.
    while (QFile::encodeName(name).size() > 255 - 4) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name + QStringLiteral(".png");
}

void SaveFailed(HWND owner, int id)
{
    ShowMessageBox(owner, LoadResourceString(id), kSaveTitle, kBoxOk | kBoxIconWarning);
}

// Writes through a temporary file, so a failure leaves an existing file as it was.
bool WriteImageFile(HWND owner, const QString& path, bool png, void* block, int bitCount)
{
    BlockView view(block, bitCount);
    if (!view.valid)
        return false;
    // Not QSaveFile: it commits a file that a full disk cut short.
    ReplacingFile file;
    if (!file.Open(QFile::encodeName(path).toStdString(), "wb")) {
        SaveFailed(owner, 20005);
        return false;
    }
    // The stream seen as a device, so that the BMP comes straight from the
    // block and the PNG goes out as Qt encodes it.
    QFile out;
    bool written = out.open(file.Stream(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    if (written && png) {
        const QImage picture = PngPicture(view, bitCount);
        if (picture.isNull()) {
            out.close();
            file.Abandon();
            SaveFailed(owner, 20035);
            return false;
        }
        written = picture.save(&out, "PNG");
    } else if (written) {
        written = WriteBmpBytes(out, view);
    }
    written = written && out.flush();
    out.close();
    if (!written || !file.Commit()) {
        file.Abandon();
        SaveFailed(owner, 20014);
        return false;
    }
    return true;
}

void SaveImageAs(HWND hWnd, void* block, int bitCount)
{
    {
        BlockView view(block, bitCount);
        if (!view.valid)
            return;
    }
    const HWND owner = TyxWindowMDI::GetFrame();
    const QString png = QStringLiteral("PNG-Bild (*.png)");
    const QString bmp = QStringLiteral("BMP-Bild (*.bmp)");
    const QString startDir = QFileInfo(QString::fromStdString(NativePath("..\\Daten"))).absoluteFilePath();
    // On the heap: a frame destroyed while the dialog is open takes it along.
    QPointer<QFileDialog> guard = new QFileDialog(WidgetOf(owner), Show(kSaveTitle), startDir);
    struct Release {
        QPointer<QFileDialog>& d;
        ~Release() { delete d.data(); }
    } release{guard};
    guard->setOption(QFileDialog::DontUseNativeDialog);
    guard->setOption(QFileDialog::DontConfirmOverwrite);
    guard->setAcceptMode(QFileDialog::AcceptSave);
    guard->setFileMode(QFileDialog::AnyFile);
    FitFileColumns(guard);
    guard->setNameFilters({png, bmp});
    guard->selectFile(SuggestedName(hWnd));
    for (;;) {
        if (ExecModal(guard) != QDialog::Accepted || !guard || guard->selectedFiles().isEmpty())
            return;
        QString path = guard->selectedFiles().first();
        QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix != QLatin1String("png") && suffix != QLatin1String("bmp")) {
            // The type comes from the filter the user picked.
            suffix = guard->selectedNameFilter() == bmp ? QStringLiteral("bmp") : QStringLiteral("png");
            path += QLatin1Char('.') + suffix;
        }
        const QFileInfo info(path);
        if (info.exists()) {
            const std::string name = Utf8ToCp1252(info.fileName().toStdString());
            if (!info.isWritable()) {
                ShowMessageBox(HandleOf(guard), (name + " ist schreibgeschützt.").c_str(), kSaveTitle,
                               kBoxOk | kBoxIconWarning);
                continue;
            }
            const std::string question = name + " ist bereits vorhanden.\nMöchten Sie sie ersetzen?";
            if (ShowMessageBox(HandleOf(guard), question.c_str(), kSaveTitle, kBoxYesNo | kBoxIconWarning) != kAnswerYes)
                continue;
        }
        WriteImageFile(owner, path, suffix == QLatin1String("png"), block, bitCount);
        return;
    }
}

} // namespace

void ShowImageBlock(HDC hdc, RECT rc, void* block, int bitCount)
{
    BlockView view(block, bitCount);
    if (view.valid)
        StretchDIBits(hdc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, view.header, view.colours, view.bits);
}

void RefreshReadout(HWND hWnd, void* block, int bitCount)
{
    if (g_readoutWindow == hWnd)
        ShowReadout(hWnd, block, bitCount, g_readoutWhere);
}

std::string PixelReadout(HWND hWnd, void* block, int bitCount, int xPos, int yPos)
{
    BlockView view(block, bitCount);
    if (!view.valid)
        return "";
    const RECT client = GetClientRect(hWnd);
    // The same mapping as a click in GetMousePos.
    const POINT p = ClickToImage(xPos, yPos, double(client.right) / view.width, double(client.bottom) / view.height);
    if (p.x < 0 || p.y < 0 || p.x >= view.width || p.y >= view.height)
        return "";
    const BYTE* pixel = view.Row(p.y) + (bitCount == 8 ? p.x : 3 * p.x);
    char text[64];
    if (bitCount == 8)
        std::snprintf(text, sizeof text, "x %ld  y %ld  g %d", long(p.x), long(p.y), pixel[0]);
    else
        std::snprintf(text, sizeof text, "x %ld  y %ld  R %d  G %d  B %d", long(p.x), long(p.y), pixel[2], pixel[1], pixel[0]);
    return text;
}

double NextZoomStep(int imageWidth, int clientWidth, bool in)
{
    if (imageWidth <= 0)
        return 0.0;
    double found = 0.0;
    for (double step : kZoomSteps) {
        const int width = static_cast<int>(imageWidth * step);
        if (in && width > clientWidth)
            return step;
        if (!in && width < clientWidth)
            found = step;
    }
    return found;
}

void AddImageCommands(HWND hWnd)
{
    AddChildCommand(hWnd, kCmdCopyImage, "Bild kopieren", "Ctrl+C");
    AddChildCommand(hWnd, kCmdSaveImage, "Bild speichern unter...", "Ctrl+S");
}

LRESULT ImageWindowMessage(ClickWait wait, TyxChildMDI* window, void* block, int bitCount, HWND hWnd, UINT msg,
                           WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_RBUTTONUP: {
        // During a click wait the right button cancels it and means nothing else.
        const bool waiting = AnyClickWaitRunning();
        HandleClickMessage(wait, hWnd, msg, lParam);
        if (!waiting)
            PopupChildCommands(hWnd, LOWORD(lParam), HIWORD(lParam), block != nullptr);
        return 1;
    }
    case WM_DESTROY:
        ClearReadout(hWnd);
        HandleClickMessage(wait, hWnd, msg, lParam);
        return 1;
    case WM_MOUSEMOVE:
        ShowReadout(hWnd, block, bitCount, lParam);
        return 0;
    case WM_MOUSELEAVE:
        ClearReadout(hWnd);
        return 0;
    case WM_MOUSEWHEEL:
        if (window && (LOWORD(wParam) & MK_CONTROL))
            ZoomByWheel(window, hWnd, block, bitCount, static_cast<short>(HIWORD(wParam)) > 0);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kCmdCopyImage) {
            if (block)
                CopyShownImage(hWnd);
            return 0;
        }
        if (LOWORD(wParam) == kCmdSaveImage) {
            SaveImageAs(hWnd, block, bitCount);
            return 0;
        }
        break;
    default:
        if (HandleClickMessage(wait, hWnd, msg, lParam))
            return 1;
        break;
    }
    return DefMDIChildProc(hWnd, msg, wParam, lParam);
}

} // namespace quol

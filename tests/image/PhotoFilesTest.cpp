// Students' own pictures: PNG, JPEG, TIFF, PGM/PPM and GIF read into both
// image classes (grey values through the BT.601 weights), PNG written and
// read back, too large and broken pictures refused, and the dialogs offering
// the picture types after their own BMP filter.
#include "ImageTestUtil.h"
#include "ScriptedUser.h"
#include "Text.h"

#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cstdio>

using namespace imgtest;

namespace {

struct Rgb {
    int r, g, b;
};

// Colours whose grey value shows the rounding: 0.587 rounds up, 0.299 down.
const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 0, 0},     {0, 1, 0},     {3, 0, 0},
                        {1, 1, 0},   {10, 20, 30}, {128, 128, 128}, {255, 255, 255}, {0, 0, 0}, {200, 100, 50},
                        {7, 201, 99}, {250, 3, 251}, {17, 17, 18}};
constexpr int kW = 5, kH = 3;

int Luminance(Rgb c) { return (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000; }

QImage ColourPicture()
{
    QImage img(kW, kH, QImage::Format_RGB888);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgb c = kColours[y * kW + x];
            img.setPixelColor(x, y, QColor(c.r, c.g, c.b));
        }
    return img;
}

std::string Cp(const std::string& path) { return quol::PathToCp1252(path); }

// The 24-bit image holds `want` and the 8-bit image its grey values.
void ExpectBothClasses(const std::string& file, const QImage& want)
{
    ReportScope on(1);
    TyxDIBitmap24 rgb;
    ASSERT_EQ(rgb.ReadBmp(Cp(file).c_str()), 1);
    TyxDIBitmap grey;
    ASSERT_EQ(grey.ReadBmp(Cp(file).c_str()), 1);
    ASSERT_EQ(rgb.getSize().cx, want.width());
    ASSERT_EQ(rgb.getSize().cy, want.height());
    ASSERT_EQ(grey.getSize().cx, want.width());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QColor c = want.pixelColor(x, y);
            const RGBTRIPLE q = rgb.GetPixel(x, y);
            EXPECT_EQ(q.rgbtRed, c.red()) << x << ", " << y;
            EXPECT_EQ(q.rgbtGreen, c.green()) << x << ", " << y;
            EXPECT_EQ(q.rgbtBlue, c.blue()) << x << ", " << y;
            EXPECT_EQ(grey.GetPixel(x, y), Luminance({c.red(), c.green(), c.blue()})) << x << ", " << y;
        }
    BYTE r, g, b;
    grey.GetPalIndexRGB(77, r, g, b); // a grey ramp
    EXPECT_EQ(r, 77);
    EXPECT_EQ(b, 77);
}

TEST(PhotoFiles, ColourPicturesInEveryFormat)
{
    TempDir dir;
    const QImage picture = ColourPicture();
    for (const char* format : {"png", "ppm", "tiff"}) {
        SCOPED_TRACE(format);
        const std::string file = dir.file(std::string("foto.") + format);
        QImageWriter writer(QString::fromStdString(file), format);
        ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
        ExpectBothClasses(file, picture);
    }
    // JPEG is lossy: the classes hold what the decoder gives, as it gives it.
    const std::string jpeg = dir.file("foto.JPG");
    ASSERT_TRUE(picture.save(QString::fromStdString(jpeg), "jpeg", 95));
    ExpectBothClasses(jpeg, QImage(QString::fromStdString(jpeg)).convertToFormat(QImage::Format_RGB888));
}

TEST(PhotoFiles, GreyAndPalettePictures)
{
    ReportScope on(1);
    TempDir dir;
    QImage grey(kW, kH, QImage::Format_Grayscale8);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            grey.setPixel(x, y, qRgb(x * 50 + y, x * 50 + y, x * 50 + y));
    const std::string pgm = dir.file("grau.pgm");
    ASSERT_TRUE(grey.save(QString::fromStdString(pgm), "pgm"));
    TyxDIBitmap img;
    ASSERT_EQ(img.ReadBmp(Cp(pgm).c_str()), 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(img.GetPixel(x, y), x * 50 + y);

    // A palette PNG keeps its indices and colours in the 8-bit image, like a palette BMP.
    QImage indexed(kW, kH, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(10, 200, 30)});
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            indexed.setPixel(x, y, static_cast<uint>((x + y) % 3));
    const std::string png = dir.file("palette.png");
    ASSERT_TRUE(indexed.save(QString::fromStdString(png), "png"));
    TyxDIBitmap pal;
    ASSERT_EQ(pal.ReadBmp(Cp(png).c_str()), 1);
    TyxDIBitmap24 rgb;
    ASSERT_EQ(rgb.ReadBmp(Cp(png).c_str()), 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            EXPECT_EQ(pal.GetPixel(x, y), (x + y) % 3);
            const QColor c = indexed.pixelColor(x, y);
            EXPECT_EQ(rgb.GetPixel(x, y).rgbtRed, c.red());
            EXPECT_EQ(rgb.GetPixel(x, y).rgbtBlue, c.blue());
        }
    BYTE r, g, b;
    pal.GetPalIndexRGB(2, r, g, b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(b, 30);
}

TEST(PhotoFiles, GifThroughPillow)
{
    TempDir dir;
    const std::string gif = dir.file("bild.gif");
    const std::string script = " -c 'import sys\n"
                               "from PIL import Image\n"
                               "im = Image.new(\"P\", (4, 2))\n"
                               "im.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90])\n"
                               "im.putdata([0, 1, 2, 3, 3, 2, 1, 0])\n"
                               "im.save(sys.argv[1])' " +
                               gif + " 2>/dev/null";
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (!std::filesystem::exists(gif))
            (void)std::system((python + script).c_str());
    if (!std::filesystem::exists(gif))
        GTEST_SKIP() << "Pillow is not installed: no GIF to read";
    const Rgb want[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}};
    const int index[] = {0, 1, 2, 3, 3, 2, 1, 0};
    ReportScope on(1);
    TyxDIBitmap24 rgb;
    ASSERT_EQ(rgb.ReadBmp(Cp(gif).c_str()), 1);
    TyxDIBitmap pal;
    ASSERT_EQ(pal.ReadBmp(Cp(gif).c_str()), 1);
    for (int i = 0; i < 8; ++i) {
        const RGBTRIPLE q = rgb.GetPixel(i % 4, i / 4);
        EXPECT_EQ(q.rgbtRed, want[index[i]].r) << i;
        EXPECT_EQ(q.rgbtGreen, want[index[i]].g) << i;
        EXPECT_EQ(q.rgbtBlue, want[index[i]].b) << i;
        // Qt decodes a GIF into colours: the grey-value image gets their grey values.
        EXPECT_EQ(pal.GetPixel(i % 4, i / 4), Luminance(want[index[i]])) << i;
    }
}

TEST(PhotoFiles, PngChosenInTheDialogReadsBackIdentically)
{
    TempDir dir;
    TyxDIBitmap img(7, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            img.SetPixel(x, y, static_cast<BYTE>(x * 37 + y * 11));
    TyxDIBitmap24 rgb(7, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            rgb.SetPixel(x, y, RGBTRIPLE{BYTE(x * 30), BYTE(y * 60), BYTE(x + y)});
    const std::string grey = dir.file("grau.png"), colour = dir.file("farbig.png"), rgbPng = dir.file("farbe.PNG");
    ScriptedUser user;
    user.PickFile(grey).PickFile(colour).PickFile(rgbPng);
    user.CloseFrame();
    EXPECT_EQ(user.Run([&](LessonApplication&) {
        ASSERT_EQ(img.WriteBmp(nullptr), 1);
        for (int i = 0; i < 256; ++i)
            img.SetPalIndexRGB(i, BYTE(255 - i), BYTE(i / 2), BYTE(i * 3));
        ASSERT_EQ(img.WriteBmp(nullptr), 1);
        ASSERT_EQ(rgb.WriteBmp(nullptr), 1);
    }), 0);
    ASSERT_TRUE(user.Ok()) << user.Report();

    ReportScope on(1);
    for (const std::string& file : {grey, colour}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ReadAll(file).substr(1, 3), "PNG");
        TyxDIBitmap back;
        ASSERT_EQ(back.ReadBmp(Cp(file).c_str()), 1);
        ASSERT_EQ(back.getSize().cx, 7);
        ASSERT_EQ(back.getSize().cy, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(back.GetPixel(x, y), img.GetPixel(x, y));
        for (int i = 0; i < 256; ++i) {
            BYTE r1 = BYTE(i), g1 = BYTE(i), b1 = BYTE(i), r2, g2, b2;
            if (file == colour)
                img.GetPalIndexRGB(i, r1, g1, b1);
            back.GetPalIndexRGB(i, r2, g2, b2);
            ASSERT_EQ(r1, r2) << i;
            ASSERT_EQ(g1, g2) << i;
            ASSERT_EQ(b1, b2) << i;
        }
    }
    TyxDIBitmap24 back;
    ASSERT_EQ(back.ReadBmp(Cp(rgbPng).c_str()), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(back.GetPixel(x, y).rgbtRed, rgb.GetPixel(x, y).rgbtRed);
            EXPECT_EQ(back.GetPixel(x, y).rgbtGreen, rgb.GetPixel(x, y).rgbtGreen);
            EXPECT_EQ(back.GetPixel(x, y).rgbtBlue, rgb.GetPixel(x, y).rgbtBlue);
        }
    // A name the program gives gets the library's BMP, whatever its extension.
    ASSERT_EQ(rgb.WriteBmp(dir.file("programm.png").c_str()), 1);
    EXPECT_EQ(ReadAll(dir.file("programm.png")).substr(0, 2), "BM");
}

unsigned long Crc32(const std::string& bytes)
{
    unsigned long crc = 0xFFFFFFFFul;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFul;
}

void PutBE(std::string& s, std::size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

TEST(PhotoFiles, TooLargeAndBrokenPicturesAreRefused)
{
    TempDir dir;
    // A PNG whose header claims 100000 x 100000 pixels: refused before decoding.
    QImage small(2, 2, QImage::Format_RGB888);
    small.fill(Qt::red);
    const std::string huge = dir.file("riesig.png");
    ASSERT_TRUE(small.save(QString::fromStdString(huge), "png"));
    std::string bytes = ReadAll(huge);
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    PutBE(bytes, 16, 100000);
    PutBE(bytes, 20, 100000);
    PutBE(bytes, 29, Crc32(bytes.substr(12, 17)));
    WriteAll(huge, bytes);
    const std::string junk = dir.file("kaputt.png");
    WriteAll(junk, "this is no picture at all");
    // Pictures cut short, as a copy that broke off leaves them. A JPEG decodes
    // without complaint then, its missing part grey.
    QImage noise(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
    std::vector<std::pair<std::string, int>> cut;
    for (const char* format : {"jpg", "png", "tiff"}) {
        const std::string whole = dir.file(std::string("ganz.") + format);
        ASSERT_TRUE(noise.save(QString::fromStdString(whole), format));
        const std::string full = ReadAll(whole);
        // Half of each; and a JPEG without its last two bytes, the end mark.
        std::vector<std::size_t> keeps = {full.size() / 2};
        if (std::string(format) == "jpg")
            keeps.push_back(full.size() - 2);
        for (std::size_t keep : keeps) {
            cut.emplace_back(dir.file("halb" + std::to_string(keep) + "." + format), 20039);
            WriteAll(cut.back().first, full.substr(0, keep));
        }
    }
    std::vector<std::pair<std::string, int>> cases = {{huge, 20035}, {junk, 20039}};
    cases.insert(cases.end(), cut.begin(), cut.end());
    for (const auto& c : cases) {
        const std::string& file = c.first;
        const int error = c.second;
        SCOPED_TRACE(file);
        TyxDIBitmap grey(3, 3);
        ExpectError(error, "TyxDIBitmap::ReadBmp", [&] { grey.ReadBmp(file.c_str()); });
        EXPECT_EQ(grey.GetHandle(), nullptr);
        TyxDIBitmap24 rgb(3, 3);
        ExpectError(error, "TyxDIBitmap24::ReadBmp", [&] { rgb.ReadBmp(file.c_str()); });
        EXPECT_EQ(rgb.getSize().cx, 0);
        ReportScope off(0);
        EXPECT_EQ(rgb.ReadBmp(file.c_str()), 0);
    }
    // What follows a whole JPEG (a camera's own data, a phone's video with
    // bytes that look like a scan's mark) does not make it broken.
    const std::string trailing = dir.file("anhang.jpg");
    WriteAll(trailing, ReadAll(dir.file("ganz.jpg")) + std::string(3000, '\xAB') + "\xFF\xDA\x00\x08" + std::string(100, 'v'));
    TyxDIBitmap24 rgb;
    ReportScope on(1);
    EXPECT_EQ(rgb.ReadBmp(trailing.c_str()), 1);
    EXPECT_EQ(rgb.getSize().cx, 64);
}

// A photo is read on the program's own thread: Qt converts a large picture
// on its thread pool and waits for it, which never ends when no pool thread
// can start (a lab account's address-space limit leaves no room for thread
// stacks). Every pool thread is kept busy here; the watchdog frees them after
// a while, so a read that waited for them shows up as a failure, not a hang.
TEST(PhotoFiles, LargePhotosAreReadWithoutQtsThreadPool)
{
    ReportScope on(1);
    TempDir dir;
    constexpr int w = 1600, h = 1200; // large enough for Qt to split its conversions
    QImage opaque(w, h, QImage::Format_RGB32), seeThrough(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            opaque.setPixel(x, y, qRgb(x % 256, y % 256, (x + 3 * y) % 256));
            seeThrough.setPixel(x, y, qRgba(y % 256, x % 256, 77, 255));
        }
    const std::string jpeg = dir.file("handy.jpg"), png = dir.file("handy.png"), alpha = dir.file("alpha.png");
    ASSERT_TRUE(opaque.save(QString::fromStdString(jpeg), "jpeg", 90));
    ASSERT_TRUE(opaque.save(QString::fromStdString(png), "png"));
    ASSERT_TRUE(seeThrough.save(QString::fromStdString(alpha), "png"));

    // What Qt reads, worked out before its pool is kept busy.
    const struct {
        std::string file;
        QImage want;
    } cases[] = {{jpeg, QImage(QString::fromStdString(jpeg)).convertToFormat(QImage::Format_RGB888)},
                 {png, opaque.convertToFormat(QImage::Format_RGB888)},
                 {alpha, seeThrough.convertToFormat(QImage::Format_RGB888)}};

    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore held, release;
    const int threads = std::max(1, pool->maxThreadCount());
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            held.release();
            release.acquire();
        });
    held.acquire(threads);
    std::atomic<bool> readsDone{false}, watchdogFired{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !readsDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        watchdogFired = !readsDone;
        release.release(threads);
    });

    TyxDIBitmap24 rgb[3];
    TyxDIBitmap grey[3];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rgb[i].ReadBmp(Cp(cases[i].file).c_str()), 1);
        EXPECT_EQ(grey[i].ReadBmp(Cp(cases[i].file).c_str()), 1);
    }
    readsDone = true;
    watchdog.join();
    pool->waitForDone();
    EXPECT_FALSE(watchdogFired) << "the reads waited for Qt's thread pool";

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].file);
        ASSERT_EQ(rgb[i].getSize().cx, w);
        ASSERT_EQ(grey[i].getSize().cy, h);
        for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(813, 597)}) {
            const QColor c = cases[i].want.pixelColor(p);
            const RGBTRIPLE q = rgb[i].GetPixel(p.x(), p.y());
            EXPECT_EQ(q.rgbtRed, c.red()) << p.x() << ", " << p.y();
            EXPECT_EQ(q.rgbtGreen, c.green()) << p.x() << ", " << p.y();
            EXPECT_EQ(q.rgbtBlue, c.blue()) << p.x() << ", " << p.y();
            EXPECT_EQ(grey[i].GetPixel(p.x(), p.y()), Luminance({c.red(), c.green(), c.blue()})) << p.x() << ", " << p.y();
        }
    }
}

// Picks `file` in the dialog under the filter whose text starts with `filter`,
// after noting the filters it offered.
ScriptedUser::Answer PickUnder(const std::string& filter, const std::string& file, QStringList& offered)
{
    return {"pick " + file + " under " + filter,
            [](const ScriptedUser::WaitState& s) {
                return s.point == quol::WaitPoint::Modal && qobject_cast<QFileDialog*>(s.modal);
            },
            [=, &offered](ScriptedUser&, const ScriptedUser::WaitState& s) {
                auto* d = qobject_cast<QFileDialog*>(s.modal);
                offered = d->nameFilters();
                for (const QString& f : offered)
                    if (f.startsWith(QString::fromStdString(filter)))
                        d->selectNameFilter(f);
                d->selectFile(QString::fromStdString(file));
                static_cast<QDialog*>(d)->accept();
            }};
}

TEST(PhotoFiles, DialogsOfferThePictureTypesAfterBmp)
{
    TempDir dir;
    const std::string photo = dir.file("urlaub.png");
    ASSERT_TRUE(ColourPicture().save(QString::fromStdString(photo), "png"));
    QStringList open, savePng, saveBmp;
    ScriptedUser user;
    user.Add(PickUnder("Fotos", photo, open))
        .Add(PickUnder("PNG", dir.file("ergebnis"), savePng))
        .Add(PickUnder("Bilddatei", dir.file("roh"), saveBmp));
    user.CloseFrame();
    EXPECT_EQ(user.Run([&](LessonApplication&) {
        TyxDIBitmap img;
        ASSERT_EQ(img.ReadBmp(nullptr), 1);
        EXPECT_EQ(img.GetPixel(0, 0), Luminance(kColours[0]));
        EXPECT_EQ(img.WriteBmp(nullptr), 1);
        EXPECT_EQ(img.WriteBmp(nullptr), 1);
    }), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].toStdString(), "Bilddatei (*.bmp)");
    EXPECT_TRUE(open[1].startsWith("Fotos (*.png *.jpg *.jpeg *.tif *.tiff *.pgm *.ppm *.gif)"));
    ASSERT_EQ(savePng.size(), 2);
    EXPECT_EQ(savePng[0].toStdString(), "Bilddatei (*.bmp)");
    EXPECT_EQ(savePng[1].toStdString(), "PNG-Bild (*.png)");
    // Saved under the PNG type without an extension: a PNG file with one.
    EXPECT_EQ(ReadAll(dir.file("ergebnis.png")).substr(1, 3), "PNG");
    // Under the BMP type the name stays as given and the file is a BMP.
    EXPECT_EQ(ReadAll(dir.file("roh")).substr(0, 2), "BM");
}

} // namespace

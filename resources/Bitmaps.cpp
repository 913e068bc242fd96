/*
 * Paints the shared pictures with QPainter when they are asked for and passes bitmaps around as
 * opaque handles. A handle is really the address of a QPixmap on the heap: loading allocates it,
 * PixmapOf looks at it without taking ownership, and DeleteResourceBitmap frees it. Nothing is
 * cached, so loading one name twice gives two pixmaps, each to be deleted once.
 */
#include "Bitmaps.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <cstring>
#include <strings.h>

namespace quol {
namespace {

// The about box picture: a grey-value ramp under the name, in the 104 x 154
// dialog-unit proportions of the box.
QPixmap AboutPicture()
{
    QPixmap pixmap(208, 308);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, 308);
    sky.setColorAt(0, QColor(20, 40, 90));
    sky.setColorAt(1, QColor(120, 160, 210));
    p.fillRect(pixmap.rect(), sky);
    // Sixteen bars 10 pixels wide span x 24 to 184, which centres the ramp in 208. The grey step
    // of 17 makes the last bar 15 * 17 = 255, exactly white.
    for (int i = 0; i < 16; ++i)
        p.fillRect(24 + i * 10, 150, 10, 40, QColor(i * 17, i * 17, i * 17));
    p.setPen(Qt::white);
    QFont title(QStringLiteral("Sans"), 28, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 30, 208, 60), Qt::AlignCenter, QStringLiteral("Quol"));
    QFont small(QStringLiteral("Sans"), 9);
    p.setFont(small);
    p.drawText(QRect(0, 90, 208, 50), Qt::AlignCenter,
               QStringLiteral("Klassenbibliothek\nzur digitalen Bildverarbeitung"));
    p.drawText(QRect(0, 200, 208, 40), Qt::AlignCenter, QStringLiteral("Version 1.0"));
    return pixmap;
}

QPixmap ApplicationIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The sum x + y shades along the diagonal; its largest value gives 6 * 36 = 216,
            // within the 0 to 255 that QColor accepts.
            const int v = (x + y) * 36;
            p.fillRect(2 + x * 7, 2 + y * 7, 7, 7, QColor(v, v, v));
        }
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.drawRect(1, 1, 29, 29);
    return pixmap;
}

QPixmap Placeholder()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(QColor(192, 192, 192));
    return pixmap;
}

} // namespace

HBITMAP LoadResourceBitmap(const char* name)
{
    if (!name)
        return nullptr;
    if (strcasecmp(name, "BITMAP_2") == 0)
        return reinterpret_cast<HBITMAP>(new QPixmap(AboutPicture()));
    if (strcmp(name, "135") == 0)
        return reinterpret_cast<HBITMAP>(new QPixmap(Placeholder()));
    return nullptr;
}

void DeleteResourceBitmap(HBITMAP bitmap) { delete reinterpret_cast<QPixmap*>(bitmap); }

const QPixmap* PixmapOf(HBITMAP bitmap) { return reinterpret_cast<const QPixmap*>(bitmap); }

QIcon ResourceIcon(int) { return QIcon(ApplicationIcon()); }

} // namespace quol

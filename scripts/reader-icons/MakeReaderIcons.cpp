// Draws the reader's pictures (title-bar buttons, tabs, logos, shelf and category buttons, small marks, the login
// dialog's backgrounds and check boxes) into reader/Resources.
// Run by make-reader-icons.sh; the PNG files it writes are kept in the repository.

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace
{

// The output folder. main sets it before the first picture is drawn, and save puts it in front of
// each relative path.
QString g_root;
const QColor kRed(0xFF, 0x4B, 0x3D);
const QColor kGrey(0x66, 0x66, 0x66);
const QColor kDark(0x33, 0x33, 0x33);

// Writes a PNG under g_root. A failure is reported on stderr and the run goes on with the next
// picture. QImage::save doesn't create folders, so image, login and read must already exist there.
void save(const QImage &image, const QString &path)
{
    QString file = g_root + "/" + path;
    if (!image.save(file, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn on
    // part of it.
    image.fill(Qt::transparent);
    return image;
}

// The size is in pixels, not points, so the text keeps its size whatever resolution the platform
// reports. If the family isn't installed, Qt picks another one and the letter shapes and widths
// change.
QFont font(int pixelSize, bool bold = false)
{
    QFont f("WenQuanYi Micro Hei");
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

using Glyph = std::function<void(QPainter &, const QColor &)>;

// A two-frame sprite of 32 x 24 frames: normal, then hover and pressed.
void sprite(const QString &path, const Glyph &glyph, const QColor &hoverBack = QColor(0xE5, 0xE5, 0xE5),
            const QColor &hoverFore = kDark)
{
    QImage image = canvas(64, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p, kGrey);
    // Moves the origin to the second frame, so the glyph draws with the same coordinates again: x
    // = 11.5 lands at 43.5. SpriteButton shows this half for states 2 and 3, as both divided by 2
    // give 1.
    p.translate(32, 0);
    p.fillRect(QRect(0, 0, 32, 24), hoverBack);
    glyph(p, hoverFore);
    // The painter has to be finished before the image is saved.
    p.end();
    save(image, path);
}

QPen pen(const QColor &color, qreal width = 1.5)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Both strokes cross at (16, 12), the middle of a 32 x 24 frame.
void closeGlyph(QPainter &p, const QColor &color)
{
    p.setPen(pen(color));
    p.drawLine(QPointF(11.5, 7.5), QPointF(20.5, 16.5));
    p.drawLine(QPointF(20.5, 7.5), QPointF(11.5, 16.5));
}

// An open book: two pages meeting at the spine.
void bookGlyph(QPainter &p, const QRectF &box, const QColor &color, qreal width)
{
    // Proportions are taken from the box, so one shape serves all sizes. For the box (2, 4, 24,
    // 17) the spine is at x = 14 and runs from y = 6.55 to 21, while the outer edge of the left
    // page runs from 5.7 to 19.3.
    p.setPen(pen(color, width));
    p.setBrush(Qt::NoBrush);
    const qreal midX = box.center().x();
    QPainterPath left;
    left.moveTo(midX, box.top() + box.height() * 0.15);
    left.cubicTo(midX - box.width() * 0.2, box.top(), box.left() + box.width() * 0.1, box.top(), box.left(),
                 box.top() + box.height() * 0.1);
    left.lineTo(box.left(), box.bottom() - box.height() * 0.1);
    left.cubicTo(box.left() + box.width() * 0.1, box.bottom() - box.height() * 0.2, midX - box.width() * 0.2,
                 box.bottom() - box.height() * 0.2, midX, box.bottom());
    // The mirror image of the left page about midX; a change to one side has to be made to the
    // other as well.
    QPainterPath right;
    right.moveTo(midX, box.top() + box.height() * 0.15);
    right.cubicTo(midX + box.width() * 0.2, box.top(), box.right() - box.width() * 0.1, box.top(), box.right(),
                  box.top() + box.height() * 0.1);
    right.lineTo(box.right(), box.bottom() - box.height() * 0.1);
    right.cubicTo(box.right() - box.width() * 0.1, box.bottom() - box.height() * 0.2, midX + box.width() * 0.2,
                  box.bottom() - box.height() * 0.2, midX, box.bottom());
    p.drawPath(left);
    p.drawPath(right);
    // Both page outlines are open at the spine, and this line closes them.
    p.drawLine(QPointF(midX, box.top() + box.height() * 0.15), QPointF(midX, box.bottom()));
}

// Each glyph is drawn around the middle of a 32 x 24 frame and sets its own pen and brush, because
// sprite calls it twice with different colours and passes on whatever state the painter has.
void titleButtons()
{
    sprite("image/min.png", [](QPainter &p, const QColor &c) {
        p.setPen(pen(c));
        p.drawLine(QPointF(11.5, 12.5), QPointF(20.5, 12.5));
    });
    sprite("image/max.png", [](QPainter &p, const QColor &c) {
        p.setPen(pen(c));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(11.5, 7.5, 9, 9));
    });
    sprite("image/restore.png", [](QPainter &p, const QColor &c) {
        p.setPen(pen(c));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(10.5, 9.5, 8, 8));
        // Only the part of the rear window that the front one doesn't cover: it starts on the
        // front window's top edge at y = 9.5 and ends on its right edge at x = 18.5.
        p.drawPolyline(QPolygonF({QPointF(13.5, 9.5), QPointF(13.5, 6.5), QPointF(21.5, 6.5), QPointF(21.5, 14.5),
                                  QPointF(18.5, 14.5)}));
    });
    sprite("image/close.png", closeGlyph, QColor(0xE8, 0x4B, 0x3D), Qt::white);
    sprite("image/help.png", [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 12), 6.5, 6.5);
        p.setFont(font(10, true));
        // The text box runs from 10 to 22 and from 5 to 19, so its centre is the circle's centre
        // (16, 12).
        p.drawText(QRectF(10, 5, 12, 14), Qt::AlignCenter, "?");
    });

    // The two looks of close.png again, as separate single-frame pictures.
    for (auto [name, hover] : {std::pair{"image/close-n.png", false}, std::pair{"image/close-h.png", true}})
    {
        QImage image = canvas(32, 24);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (hover)
            p.fillRect(QRect(0, 0, 32, 24), QColor(0xE8, 0x4B, 0x3D));
        closeGlyph(p, hover ? Qt::white : kGrey);
        p.end();
        save(image, name);
    }
}

// Writes two pictures per tab, such as image/shelf.png in grey and image/shelf_c.png in red with a
// bold label.
void tabs()
{
    // The icon draws in the coordinates of the whole 100 x 66 picture, around x = 50 and above the
    // label, which starts at y = 36.
    struct Tab
    {
        const char *name;
        const char *label;
        std::function<void(QPainter &, const QColor &)> icon;
    };
    const Tab list[] = {
        {"shelf", "我的书架",
         [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 1.6));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(41, 12, 5, 16));
             p.drawRect(QRectF(47, 14, 5, 14));
             // The tilt applies to the third book only; without the restore below, the shelf line
             // would be shifted and turned as well.
             p.save();
             // Translating first makes the book turn about its own top left corner at (56, 13). A
             // positive angle turns clockwise.
             p.translate(56, 13);
             p.rotate(12);
             p.drawRect(QRectF(0, 0, 5, 15));
             p.restore();
             p.drawLine(QPointF(38, 29.5), QPointF(63, 29.5));
         }},
        {"readed", "阅读历史",
         [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 1.6));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(50, 20), 9, 9);
             p.drawLine(QPointF(50, 20), QPointF(50, 14));
             p.drawLine(QPointF(50, 20), QPointF(55, 23));
         }},
        {"online", "在线书库",
         [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 1.6));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(50, 20), 9, 9);
             // The narrow ellipse shares the circle's centre and height, 11 to 29, and reads as a
             // meridian; the line below spans the full width as the equator.
             p.drawEllipse(QRectF(45.5, 11, 9, 18));
             p.drawLine(QPointF(41, 20), QPointF(59, 20));
         }},
    };
    for (const Tab &tab : list)
    {
        for (bool checked : {false, true})
        {
            QImage image = canvas(100, 66);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            QColor color = checked ? kRed : kGrey;
            tab.icon(p, color);
            // The icon leaves its own wider pen behind, so the colour for the label is set anew.
            p.setPen(color);
            p.setFont(font(13, checked));
            p.drawText(QRectF(0, 36, 100, 22), Qt::AlignCenter, QString::fromUtf8(tab.label));
            p.end();
            save(image, QString("image/%1%2.png").arg(tab.name, checked ? "_c" : ""));
        }
    }
}

// Each picture has its own block, so its painter and image are gone before the next one starts.
void logos()
{
    {
        QImage image = canvas(115, 25);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        bookGlyph(p, QRectF(2, 4, 24, 17), kRed, 2);
        p.setPen(kDark);
        p.setFont(font(15, true));
        // The mark's box ends at x = 26, so the name starts 4 pixels after it and may use the
        // remaining width up to 115.
        p.drawText(QRectF(30, 0, 85, 25), Qt::AlignVCenter | Qt::AlignLeft, "Lumora");
        p.end();
        save(image, "image/text_logo.png");
    }
    {
        QImage image = canvas(62, 62);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(1, 1, 60, 60), 14, 14);
        bookGlyph(p, QRectF(13, 18, 36, 27), Qt::white, 3);
        p.end();
        save(image, "image/logo.png");
    }
    {
        // This picture has no transparency and isn't cleared first; the gradient covers every
        // pixel.
        QImage image(412, 330, QImage::Format_RGB32);
        QPainter p(&image);
        // Both ends share the same x, so the colour changes only from top to bottom. White is
        // reached at 0.45 x 330 = 148.5.
        QLinearGradient gradient(0, 0, 0, 330);
        gradient.setColorAt(0, QColor(0xFF, 0xF4, 0xF2));
        gradient.setColorAt(0.45, Qt::white);
        gradient.setColorAt(1, QColor(0xFA, 0xFA, 0xFA));
        p.fillRect(image.rect(), gradient);
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        // A one-pixel outline covers one pixel more than the rectangle's width and height, so the
        // rectangle is shrunk by one to keep the right and bottom edges inside the picture.
        p.drawRect(image.rect().adjusted(0, 0, -1, -1));
        p.end();
        save(image, "image/about-bg.png");
    }
    {
        QImage image(390, 240, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setPen(QColor(0xE5, 0xE5, 0xE5));
        p.drawRect(image.rect().adjusted(0, 0, -1, -1));
        p.end();
        save(image, "login/wxprompt_bg.png");
    }
}

void marks()
{
    {
        QImage image = canvas(10, 10);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF({QPointF(5, 1), QPointF(9, 5), QPointF(5, 9), QPointF(1, 5)}));
        p.end();
        save(image, "read/diamond.png");
    }
    {
        QImage image = canvas(14, 14);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen(QColor(0x99, 0x99, 0x99), 1.6));
        p.drawEllipse(QPointF(6, 6), 4.2, 4.2);
        // The handle starts about 4.5 from the circle's centre, inside the ring's stroke (3.4 to
        // 5), so the two join without a gap.
        p.drawLine(QPointF(9.2, 9.2), QPointF(12.5, 12.5));
        p.end();
        save(image, "image/search_i.png");
    }
}

// A picture of width x height drawn by one glyph in one colour.
void picture(const QString &path, int width, int height, const Glyph &glyph, const QColor &color)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    glyph(p, color);
    p.end();
    save(image, path);
}

// A button picture and its hover picture ("_h"): the glyph in grey, then in red.
void hoverPair(const QString &name, int size, const Glyph &glyph)
{
    picture(QString("image/%1.png").arg(name), size, size, glyph, QColor(0x99, 0x99, 0x99));
    picture(QString("image/%1_h.png").arg(name), size, size, glyph, kRed);
}

void shelfMarks()
{
    // Shown 1:1 at 14 x 14, so the bars sit on whole pixels.
    picture("image/show_list.png", 14, 14, [](QPainter &p, const QColor &c) {
        // Rows start at y = 2, 6 and 10. Each is a 2 pixel dot and a 9 pixel bar with a gap of 1
        // between them, and two pixels stay free above and below.
        for (int row = 0; row < 3; ++row)
        {
            p.fillRect(QRect(1, 2 + row * 4, 2, 2), c);
            p.fillRect(QRect(4, 2 + row * 4, 9, 2), c);
        }
    }, kGrey);
    picture("image/show_cover.png", 14, 14, [](QPainter &p, const QColor &c) {
        // The squares start at 1 and 8 and are 5 wide, which leaves 2 between them and 1 at the
        // edges.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                p.fillRect(QRect(1 + column * 7, 1 + row * 7, 5, 5), c);
    }, kGrey);
    // Beside a caption: the glyph keeps to the left, leaving a gap before the text.
    picture("image/import.png", 16, 16, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 2));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(7, 2), QPointF(7, 10));
        p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(7, 10), QPointF(10.5, 6.5)}));
        // With the pen's half width the tray covers x = 0 to 14, so the last two of the 16 columns
        // stay free for the gap.
        p.drawPolyline(QPolygonF({QPointF(1, 10), QPointF(1, 14), QPointF(13, 14), QPointF(13, 10)}));
    }, kRed);
}

void categoryMarks()
{
    picture("image/add.png", 16, 16, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 2));
        // The cross is centred on x = 7, not 8, leaving the same free columns on the right as the
        // import mark.
        p.drawLine(QPointF(7, 2), QPointF(7, 14));
        p.drawLine(QPointF(1, 8), QPointF(13, 8));
    }, kRed);
    picture("image/class.png", 16, 16, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5.5), QPointF(14.5, 5.5),
                                 QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
        p.drawLine(QPointF(1.5, 7.5), QPointF(14.5, 7.5));
    }, kRed);
    // Tree branch marks, drawn at their own size beside the entry.
    picture("image/furl.png", 10, 10, [](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Points to the right; the mark below points down.
        p.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(8, 5), QPointF(3, 9)}));
    }, QColor(0x99, 0x99, 0x99));
    picture("image/expand.png", 10, 10, [](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(9, 3), QPointF(5, 8)}));
    }, QColor(0x99, 0x99, 0x99));

    hoverPair("edit_submit", 16, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.8));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 4)}));
    });
    hoverPair("edit_delete", 16, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.8));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
    hoverPair("itemdel", 16, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
        // The handle's ends rest on the lid line at y = 3.5, and the bin's body starts a little
        // below it.
        p.drawPolyline(QPolygonF({QPointF(6, 3.5), QPointF(6, 1.5), QPointF(10, 1.5), QPointF(10, 3.5)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 5), QPointF(4.5, 14.5), QPointF(11.5, 14.5), QPointF(12.5, 5)}));
        p.drawLine(QPointF(6.5, 7), QPointF(6.5, 12));
        p.drawLine(QPointF(9.5, 7), QPointF(9.5, 12));
    });
    hoverPair("itemedit", 16, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(
            QPolygonF({QPointF(2, 14), QPointF(2.5, 10.5), QPointF(11, 2), QPointF(14, 5), QPointF(5.5, 13.5)}));
        // Both ends lie on the pencil's long edges, so the line cuts straight across the shaft. If
        // the outline moves, these points have to move with it.
        p.drawLine(QPointF(9, 4), QPointF(12, 7));
    });
}

// The login dialog's check box indicator: an empty grey box, or a red box with a white tick.
void loginCheckBoxes()
{
    picture("login/checkbox.png", 14, 14, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1));
        p.setBrush(Qt::white);
        // Half-pixel coordinates centre the 1 pixel pen on whole pixels, so the straight edges
        // stay sharp. The outline covers 0 to 14, the same outer size as the checked box, which is
        // drawn without a pen.
        p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    }, QColor(0xBB, 0xBB, 0xBB));
    picture("login/checkbox_h.png", 14, 14, [](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0, 0, 14, 14), 2, 2);
        p.setPen(pen(Qt::white, 1.6));
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(6, 9.5), QPointF(10.5, 4.5)}));
    }, kRed);
}

// Sign-in choices beside the links under the login form, shown at 30 x 30.
void loginChoices()
{
    picture("login/weixin.png", 30, 30, [](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(15, 15), 12, 12);
        QPainterPath bubble;
        bubble.addEllipse(QRectF(8, 9, 14, 10.5));
        // Starts a second outline in the same path for the bubble's tail, which overlaps the
        // ellipse. Filling closes it.
        bubble.moveTo(10.5, 17);
        bubble.lineTo(9.5, 21);
        bubble.lineTo(13.5, 18.5);
        p.setBrush(Qt::white);
        // simplified merges the ellipse and the tail into one shape. With the path's default
        // odd-even fill, the area where they overlap would otherwise stay unpainted.
        p.drawPath(bubble.simplified());
        p.setBrush(c);
        // Three dots 3.5 apart around x = 15, at the ellipse's middle height of 9 + 10.5 / 2 =
        // 14.25.
        for (qreal x : {11.5, 15.0, 18.5})
            p.drawEllipse(QPointF(x, 14.25), 1.1, 1.1);
    }, QColor(0x07, 0xC1, 0x60));
    picture("login/carsi.png", 30, 30, [](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(15, 15), 12, 12);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(8.5, 12), QPointF(15, 8), QPointF(21.5, 12)}));
        // Columns 2 wide with their centres at 11, 15 and 19, so they stand evenly under the roof,
        // whose tip is at x = 15.
        for (qreal x : {10.0, 14.0, 18.0})
            p.drawRect(QRectF(x, 13, 2, 6));
        p.drawRect(QRectF(8.5, 19.5, 13, 1.8));
    }, QColor(0x2F, 0x6F, 0xBF));
}

// Also the colour of the step numbers, which therefore look cut out of their white discs.
const QColor kBand(0xFF, 0x58, 0x4C);
// What a band callback draws has to stay above this height, as white text would vanish on the card
// below; the step captions end at 122 + 14 + 20 = 156.
const int kBandHeight = 170;

// The login dialog's background: a white card under a red band; `band` draws what the band says.
void loginBackground(const QString &path, const std::function<void(QPainter &)> &band)
{
    QImage image = canvas(436, 456);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(image.rect(), Qt::white);
    p.fillRect(QRect(0, 0, 436, kBandHeight), kBand);
    p.setPen(QColor(0xE0, 0xE0, 0xE0));
    // The side lines start where the band ends, so the red runs to the picture's edges without a
    // grey border.
    p.drawLine(QPointF(0.5, kBandHeight), QPointF(0.5, 455.5));
    p.drawLine(QPointF(435.5, kBandHeight), QPointF(435.5, 455.5));
    p.drawLine(QPointF(0.5, 455.5), QPointF(435.5, 455.5));
    // Runs last, so the text lies on top of the band. The painter still has the grey border pen,
    // so the callback sets its own pen and font.
    band(p);
    p.end();
    save(image, path);
}

// A headline in the band: the book mark and a title on one line, centred.
void bandTitle(QPainter &p, const QString &title, qreal centreY, int pixelSize)
{
    const QFont titleFont = font(pixelSize);
    const qreal textWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    const qreal glyphWidth = pixelSize * 1.3;
    // Mark, a gap of 12 and text are centred as one group in the 436 wide picture. At size 28 the
    // mark is 36.4 wide; with a 150 wide title the group starts at 118.8 and ends at 317.2,
    // leaving 118.8 on the right too.
    const qreal left = (436 - glyphWidth - 12 - textWidth) / 2;
    // 0.36 is half of 0.72, so the mark's box is centred on centreY, like the text box below.
    bookGlyph(p, QRectF(left, centreY - glyphWidth * 0.36, glyphWidth, glyphWidth * 0.72), Qt::white, 2);
    p.setPen(Qt::white);
    p.setFont(titleFont);
    // The extra 4 allow for rounding in the measured width; as the text is aligned left, they
    // don't shift it.
    p.drawText(QRectF(left + glyphWidth + 12, centreY - pixelSize, textWidth + 4, pixelSize * 2),
               Qt::AlignVCenter | Qt::AlignLeft, title);
}

// Numbered steps under a headline; steps before `current` are done, later ones are dimmed.
void bandSteps(QPainter &p, const QStringList &steps, int current)
{
    const qreal y = 122;
    const qreal spacing = 110;
    // 218 is the middle of the picture. Three steps get their centres at 108, 218 and 328; a
    // single step would sit at 218.
    const qreal first = 218 - spacing * (steps.size() - 1) / 2;
    const QColor dim(0xFF, 0xFF, 0xFF, 120);
    // Draws the links between neighbours, one fewer than the steps. The link after step i is white
    // once that step is done: with current = 1 the first is white and the second dim.
    for (int i = 0; i + 1 < steps.size(); ++i)
    {
        p.setPen(pen(i < current ? Qt::white : dim, 1.5));
        // Each end stops 16 from a centre, which leaves 5 between the line and the disc of radius
        // 11.
        p.drawLine(QPointF(first + i * spacing + 16, y), QPointF(first + (i + 1) * spacing - 16, y));
    }
    for (int i = 0; i < steps.size(); ++i)
    {
        const QPointF centre(first + i * spacing, y);
        const bool reached = i <= current;
        p.setPen(Qt::NoPen);
        p.setBrush(reached ? Qt::white : dim);
        p.drawEllipse(centre, 11, 11);
        p.setPen(kBand);
        p.setFont(font(13, true));
        p.drawText(QRectF(centre.x() - 11, centre.y() - 11, 22, 22), Qt::AlignCenter, QString::number(i + 1));
        p.setPen(reached ? Qt::white : dim);
        // Only the current step's caption is bold; finished ones are white in normal weight.
        p.setFont(font(13, i == current));
        // Captions are 100 wide and the steps 110 apart, so neighbouring boxes don't overlap.
        p.drawText(QRectF(centre.x() - 50, y + 14, 100, 20), Qt::AlignCenter, steps[i]);
    }
}

void loginBackgrounds()
{
    loginBackground("login/login.png", [](QPainter &p) { bandTitle(p, QString::fromUtf8("Lumora阅读器"), 95, 28); });
    const QStringList signUp{QString::fromUtf8("验证手机"), QString::fromUtf8("设置密码"), QString::fromUtf8("注册成功")};
    // In the same order as signUp, because step picks both the file and the highlighted step.
    const char *const signUpPictures[] = {"login/reg_logo.png", "login/reg_pwd_logo.png", "login/regsuccess_logo.png"};
    for (int step = 0; step < 3; ++step)
    {
        // Capturing by reference is fine because loginBackground calls the function before it
        // returns and doesn't keep it.
        loginBackground(signUpPictures[step], [&](QPainter &p) {
            bandTitle(p, QString::fromUtf8("注册账号"), 70, 22);
            bandSteps(p, signUp, step);
        });
    }
    loginBackground("login/reset_logo.png", [](QPainter &p) { bandTitle(p, QString::fromUtf8("找回密码"), 95, 26); });
    loginBackground("login/resetsuccess_logo.png", [](QPainter &p) {
        // The title sits higher than in reset_logo.png, 80 instead of 95, to make room for the
        // line of text below it.
        bandTitle(p, QString::fromUtf8("找回密码"), 80, 26);
        p.setPen(Qt::white);
        p.setFont(font(14));
        p.drawText(QRectF(0, 112, 436, 24), Qt::AlignCenter, QString::fromUtf8("密码已重置，请用新密码登录"));
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is created, since that is when Qt loads its
    // platform plugin. With it the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed for fonts and text drawing. It also takes the options Qt knows out of argc and argv,
    // so the folder is looked up only afterwards.
    QGuiApplication application(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: MakeReaderIcons <reader/Resources folder>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // The calls can run in any order, as each function writes its own files, but g_root has to be
    // set before them.
    titleButtons();
    tabs();
    logos();
    marks();
    shelfMarks();
    categoryMarks();
    loginCheckBoxes();
    loginChoices();
    loginBackgrounds();
    return 0;
}

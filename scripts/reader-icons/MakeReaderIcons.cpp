// Draws the reader's pictures (title-bar buttons, tabs, logos, small marks) into reader/Resources.
// Run by make-reader-icons.sh; the PNG files it writes are kept in the repository.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cstdio>
#include <functional>

namespace
{

QString g_root;
const QColor kRed(0xFF, 0x4B, 0x3D);
const QColor kGrey(0x66, 0x66, 0x66);
const QColor kDark(0x33, 0x33, 0x33);

void save(const QImage &image, const QString &path)
{
    QString file = g_root + "/" + path;
    if (!image.save(file, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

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
    p.translate(32, 0);
    p.fillRect(QRect(0, 0, 32, 24), hoverBack);
    glyph(p, hoverFore);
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

void closeGlyph(QPainter &p, const QColor &color)
{
    p.setPen(pen(color));
    p.drawLine(QPointF(11.5, 7.5), QPointF(20.5, 16.5));
    p.drawLine(QPointF(20.5, 7.5), QPointF(11.5, 16.5));
}

// An open book: two pages meeting at the spine.
void bookGlyph(QPainter &p, const QRectF &box, const QColor &color, qreal width)
{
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
    QPainterPath right;
    right.moveTo(midX, box.top() + box.height() * 0.15);
    right.cubicTo(midX + box.width() * 0.2, box.top(), box.right() - box.width() * 0.1, box.top(), box.right(),
                  box.top() + box.height() * 0.1);
    right.lineTo(box.right(), box.bottom() - box.height() * 0.1);
    right.cubicTo(box.right() - box.width() * 0.1, box.bottom() - box.height() * 0.2, midX + box.width() * 0.2,
                  box.bottom() - box.height() * 0.2, midX, box.bottom());
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(midX, box.top() + box.height() * 0.15), QPointF(midX, box.bottom()));
}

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
        p.drawPolyline(QPolygonF({QPointF(13.5, 9.5), QPointF(13.5, 6.5), QPointF(21.5, 6.5), QPointF(21.5, 14.5),
                                  QPointF(18.5, 14.5)}));
    });
    sprite("image/close.png", closeGlyph, QColor(0xE8, 0x4B, 0x3D), Qt::white);
    sprite("image/help.png", [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 12), 6.5, 6.5);
        p.setFont(font(10, true));
        p.drawText(QRectF(10, 5, 12, 14), Qt::AlignCenter, "?");
    });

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

void tabs()
{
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
             p.save();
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
            p.setPen(color);
            p.setFont(font(13, checked));
            p.drawText(QRectF(0, 36, 100, 22), Qt::AlignCenter, QString::fromUtf8(tab.label));
            p.end();
            save(image, QString("image/%1%2.png").arg(tab.name, checked ? "_c" : ""));
        }
    }
}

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
        QImage image(412, 330, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 0, 330);
        gradient.setColorAt(0, QColor(0xFF, 0xF4, 0xF2));
        gradient.setColorAt(0.45, Qt::white);
        gradient.setColorAt(1, QColor(0xFA, 0xFA, 0xFA));
        p.fillRect(image.rect(), gradient);
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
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
        p.drawLine(QPointF(9.2, 9.2), QPointF(12.5, 12.5));
        p.end();
        save(image, "image/search_i.png");
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: MakeReaderIcons <reader/Resources folder>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    titleButtons();
    tabs();
    logos();
    marks();
    return 0;
}

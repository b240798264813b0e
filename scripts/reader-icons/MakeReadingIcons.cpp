// Draws the pictures of the reading view (toolbar, side bar, font selector, selection bubble, note and
// bookmark marks) into reader/Resources. Run by make-reader-icons.sh; the PNG files are kept in the
// repository.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cstdio>
#include <functional>

namespace
{

// Base folder that save() puts in front of each relative path. main() sets it from the first
// argument before the first drawing function runs, since an empty value would make the paths start
// at the root.
QString g_root;
const QColor kRed(0xFF, 0x58, 0x4C);
const QColor kGrey(0x77, 0x77, 0x77);
const QColor kLine(0xE1, 0xE1, 0xE1);

// QImage::save does not create folders, so missing ones such as read/bubble_position are made
// first. A failed write is reported on stderr and the run goes on with the next picture.
void save(const QImage &image, const QString &path)
{
    const QString file = g_root + "/" + path;
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!image.save(file, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Sizes are in pixels, not points, so text keeps its size against the fixed picture sizes whatever
// resolution the platform reports.
QFont font(int pixelSize, bool bold = false)
{
    QFont f("WenQuanYi Micro Hei");
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QPen pen(const QColor &color, qreal width = 1.4)
{
    QPen p(color, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

using Draw = std::function<void(QPainter &, const QColor &)>;

// Runs draw at once on a transparent canvas and saves the result, so callbacks may capture the
// caller's locals by reference. The colour is only handed on to the callback; drawings with fixed
// colours leave that parameter unnamed.
void picture(const QString &path, int width, int height, const Draw &draw, const QColor &color = kGrey)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p, color);
    p.end();
    save(image, path);
}

// A normal and a hover/checked picture of the same drawing.
void pair(const QString &name, const QString &hoverSuffix, int width, int height, const Draw &draw)
{
    // For the name "mark" and the suffix "_h" this writes read/mark.png in grey and
    // read/mark_h.png in red from one drawing, so both states keep the same shape.
    picture(QString("read/%1.png").arg(name), width, height, draw, kGrey);
    picture(QString("read/%1%2.png").arg(name, hoverSuffix), width, height, draw, kRed);
}

// Toolbar panel button: a small icon and a caption, 56 x 16.
void panelButton(const QString &name, const QString &caption, const std::function<void(QPainter &)> &icon)
{
    pair(name, "_h", 56, 16, [&](QPainter &p, const QColor &c) {
        // Pen and brush are set before the icon callback, which therefore draws in the colour of
        // the current state without knowing it.
        p.setPen(pen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        icon(p);
        // Font and pen are set again after the icon, because the callback may have changed them,
        // as the Aa icon does with its bold font. The 36 pixels right of x = 20 hold two
        // characters of 13 pixels.
        p.setFont(font(13));
        p.setPen(c);
        p.drawText(QRectF(20, 0, 36, 16), Qt::AlignVCenter | Qt::AlignLeft, caption);
    });
}

void toolbar()
{
    panelButton("catalog", "目录", [](QPainter &p) {
        for (int i = 0; i < 3; ++i)
        {
            p.drawPoint(QPointF(3, 3.5 + i * 4.5));
            p.drawLine(QPointF(6, 3.5 + i * 4.5), QPointF(14, 3.5 + i * 4.5));
        }
    });
    panelButton("mark", "书签", [](QPainter &p) {
        p.drawPolygon(QPolygonF({QPointF(4, 1.5), QPointF(13, 1.5), QPointF(13, 14.5), QPointF(8.5, 10.5),
                                 QPointF(4, 14.5)}));
    });
    panelButton("note", "笔记", [](QPainter &p) {
        p.drawLine(QPointF(3, 14), QPointF(14, 14));
        p.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(4.5, 9), QPointF(11, 2.5), QPointF(13.5, 5), QPointF(7, 11.5)}));
    });
    panelButton("Aa", "字体", [](QPainter &p) {
        p.setFont(font(13, true));
        p.drawText(QRectF(0, 0, 18, 16), Qt::AlignCenter, "Aa");
    });
    panelButton("zoom", "缩放", [](QPainter &p) {
        p.drawEllipse(QPointF(7, 7), 4.5, 4.5);
        p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
    });

    // The page buttons have one picture each, in this lighter grey instead of the default. end.png
    // mirrors home.png and next.png mirrors previous.png, so a change to one arrow belongs in its
    // counterpart too.
    const QColor nav(0x88, 0x88, 0x88);
    picture("read/home.png", 12, 15, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.6));
        p.drawLine(QPointF(2, 3), QPointF(2, 12));
        p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(5, 7.5), QPointF(10, 12)}));
    }, nav);
    picture("read/previous.png", 10, 15, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.6));
        p.drawPolyline(QPolygonF({QPointF(7.5, 3), QPointF(2.5, 7.5), QPointF(7.5, 12)}));
    }, nav);
    picture("read/next.png", 10, 15, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.6));
        p.drawPolyline(QPolygonF({QPointF(2.5, 3), QPointF(7.5, 7.5), QPointF(2.5, 12)}));
    }, nav);
    picture("read/end.png", 12, 15, [](QPainter &p, const QColor &c) {
        p.setPen(pen(c, 1.6));
        p.drawLine(QPointF(10, 3), QPointF(10, 12));
        p.drawPolyline(QPolygonF({QPointF(2, 3), QPointF(7, 7.5), QPointF(2, 12)}));
    }, nav);

    for (bool twoPages : {true, false})
    {
        picture(twoPages ? "read/double.png" : "read/single.png", 96, 24, [twoPages](QPainter &p, const QColor &c) {
            p.setPen(pen(QColor(0xdd, 0xdd, 0xdd), 1));
            p.setBrush(Qt::white);
            // Half pixel coordinates centre the one pixel border on pixel centres, so it fills
            // whole pixels instead of smearing over two: the edges at 0.5 and 95.5 cover columns 0
            // and 95. A radius of half the height gives round ends.
            p.drawRoundedRect(QRectF(0.5, 0.5, 95, 23), 12, 12);
            p.setPen(pen(c, 1.2));
            p.setBrush(Qt::NoBrush);
            if (twoPages)
            {
                // The two pages span x = 14.5 to 29.5 and the single page 17.5 to 26.5, both
                // centred on 22, so the symbol stays in place when the mode changes.
                p.drawRect(QRectF(14.5, 6.5, 7, 11));
                p.drawRect(QRectF(22.5, 6.5, 7, 11));
            }
            else
            {
                p.drawRect(QRectF(17.5, 6.5, 9, 11));
            }
            p.setPen(c);
            p.setFont(font(12));
            p.drawText(QRectF(36, 0, 56, 24), Qt::AlignVCenter | Qt::AlignLeft, twoPages ? "双页阅读" : "单页阅读");
        });
    }

    for (bool hover : {false, true})
    {
        picture(hover ? "image/search-hover.png" : "image/search.png", 240, 26, [hover](QPainter &p, const QColor &) {
            p.setPen(pen(hover ? kRed : QColor(0xdd, 0xdd, 0xdd), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(0.5, 0.5, 239, 25), 13, 13);
        });
    }
    picture("image/down.png", 9, 4, [](QPainter &p, const QColor &) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xaa, 0xaa, 0xaa));
        p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(9, 0), QPointF(4.5, 4)}));
    });
    // The same triangle as down.png turned upside down, so its tip points up.
    picture("image/down_r.png", 9, 4, [](QPainter &p, const QColor &) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xaa, 0xaa, 0xaa));
        p.drawPolygon(QPolygonF({QPointF(0, 4), QPointF(9, 4), QPointF(4.5, 0)}));
    });
}

void sideBar()
{
    for (bool hide : {true, false})
    {
        picture(hide ? "read/hide.png" : "read/show.png", 27, 48, [hide](QPainter &p, const QColor &) {
            // Half transparent, so the tab suits every page theme.
            p.setPen(pen(QColor(0x80, 0x80, 0x80, 90), 1));
            p.setBrush(QColor(0x80, 0x80, 0x80, 40));
            QPainterPath tab;
            // The tab starts 6 pixels left of the picture, as far as its corner radius, so the
            // left corners are cut off and that side ends straight while the right corners stay
            // round.
            tab.addRoundedRect(QRectF(-6, 0.5, 32, 47), 6, 6);
            p.drawPath(tab);
            p.setPen(pen(QColor(0x88, 0x88, 0x88), 1.6));
            if (hide)
                p.drawPolyline(QPolygonF({QPointF(15, 18), QPointF(10, 24), QPointF(15, 30)}));
            else
                p.drawPolyline(QPolygonF({QPointF(10, 18), QPointF(15, 24), QPointF(10, 30)}));
        });
    }
    picture("read/cover.png", 120, 160, [](QPainter &p, const QColor &) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(QRectF(2, 3, 118, 157), 3, 3);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0, 0, 117, 156), 3, 3);
    });
    const auto ribbon = [](QPainter &p, const QColor &line, const QColor &fill, qreal width) {
        p.setPen(pen(line, 1.4));
        p.setBrush(fill);
        // Centres the ribbon in the 22 pixel picture: a width of 14 gives left = 4 and a right
        // edge at 18, with the notch at x = 11, 6 pixels above the two tails.
        const qreal left = (22 - width) / 2;
        p.drawPolygon(QPolygonF({QPointF(left, 1), QPointF(left + width, 1), QPointF(left + width, 23),
                                 QPointF(left + width / 2, 17), QPointF(left, 23)}));
    };
    picture("read/addmark.png", 22, 25, [&](QPainter &p, const QColor &) {
        ribbon(p, QColor(0xbb, 0xbb, 0xbb), Qt::transparent, 14);
    });
    picture("read/marked.png", 22, 25, [&](QPainter &p, const QColor &) { ribbon(p, kRed, kRed, 14); });
}

// A white panel with a thin border and a shadow; the arrow at (arrowX, top or bottom) points out.
void panel(const QString &path, int width, int height, qreal arrowX, bool arrowTop, bool arrowShown = true)
{
    picture(path, width, height, [=](QPainter &p, const QColor &) {
        const qreal arrow = arrowShown ? 8 : 0;
        // The 3 pixel margin leaves room for the shadow, and the arrow takes 8 more from the
        // height on its side. For 317 x 111 with the arrow below, the body runs from y = 3 to 100
        // and the tip ends at 108, again 3 from the edge.
        QRectF body(3, 3 + (arrowTop ? arrow : 0), width - 6, height - 6 - arrow);
        QPainterPath shape;
        shape.addRoundedRect(body, 6, 6);
        if (arrowShown)
        {
            // The base of the arrow lies one pixel inside the body, so the shapes overlap and
            // united() gives one outline without a line across the base. To keep clear of the
            // round corners, arrowX has to stay at least 17 from either side: margin 3, corner 6,
            // half base 8.
            QPainterPath tip;
            if (arrowTop)
                tip.addPolygon(QPolygonF({QPointF(arrowX - 8, body.top() + 1), QPointF(arrowX, body.top() - arrow),
                                          QPointF(arrowX + 8, body.top() + 1)}));
            else
                tip.addPolygon(QPolygonF({QPointF(arrowX - 8, body.bottom() - 1),
                                          QPointF(arrowX, body.bottom() + arrow),
                                          QPointF(arrowX + 8, body.bottom() - 1)}));
            shape = shape.united(tip);
        }
        // Strokes of width 6, 4 and 2 with alpha 10, 20 and 30 lie over each other, so the shadow
        // darkens towards the edge. Half of each stroke falls outside the outline, at most 3
        // pixels, which the margin just holds; the white fill drawn afterwards hides the inner
        // half.
        for (int i = 3; i >= 1; --i)
        {
            p.setPen(QPen(QColor(0, 0, 0, 10 * (4 - i)), i * 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
        p.setPen(pen(QColor(0xdc, 0xdc, 0xdc), 1));
        p.setBrush(Qt::white);
        p.drawPath(shape);
    });
}

void fontSelector()
{
    panel("read/bubble_font.png", 362, 152, 270, true);
    panel("read/bubble_font_small.png", 292, 62, 266, true);
    picture("read/A-.png", 19, 16, [](QPainter &p, const QColor &c) {
        p.setPen(c);
        p.setFont(font(12));
        p.drawText(QRectF(0, 0, 19, 16), Qt::AlignCenter, "A");
    });
    picture("read/A+.png", 23, 17, [](QPainter &p, const QColor &c) {
        p.setPen(c);
        p.setFont(font(18));
        p.drawText(QRectF(0, 0, 23, 17), Qt::AlignCenter, "A");
    });
    picture("read/zoomout.png", 49, 16, [](QPainter &p, const QColor &c) {
        p.setPen(c);
        p.setFont(font(12));
        p.drawText(QRectF(0, 0, 49, 16), Qt::AlignCenter, "缩小");
    });
    picture("read/zoomin.png", 49, 16, [](QPainter &p, const QColor &c) {
        p.setPen(c);
        p.setFont(font(12));
        p.drawText(QRectF(0, 0, 49, 16), Qt::AlignCenter, "放大");
    });
    picture("read/gray-progress-bar.png", 165, 4, [](QPainter &p, const QColor &) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xcf, 0xcf, 0xcd));
        p.drawRoundedRect(QRectF(0, 0, 165, 4), 2, 2);
    });
    picture("read/guage.png", 15, 15, [](QPainter &p, const QColor &) {
        p.setPen(pen(kRed, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(7.5, 7.5), 6, 6);
    });
    const struct
    {
        const char *name;
        QColor paper;
        QColor ink;
    } themes[] = {{"font-gy", QColor(0xfc, 0xfc, 0xfa), QColor(0x2b, 0x2b, 0x2b)},
                  {"font-ly", QColor(0xf8, 0xf5, 0xee), QColor(0x33, 0x32, 0x30)},
                  {"font-o", QColor(0xf4, 0xec, 0xd8), QColor(0x5b, 0x46, 0x36)},
                  {"font-ge", QColor(0xdc, 0xef, 0xdc), QColor(0x26, 0x35, 0x2a)}};
    for (const auto &theme : themes)
    {
        for (bool hover : {false, true})
        {
            // The hover suffix is "-h" here, not the "_h" of the toolbar: font-gy.png and
            // font-gy-h.png.
            picture(QString("read/%1%2.png").arg(theme.name, hover ? "-h" : ""), 30, 30,
                    [&](QPainter &p, const QColor &) {
                        p.setPen(pen(hover ? kRed : QColor(0xcc, 0xcc, 0xcc), hover ? 2 : 1));
                        p.setBrush(theme.paper);
                        p.drawEllipse(QPointF(15, 15), 13, 13);
                        p.setPen(theme.ink);
                        p.setFont(font(12));
                        p.drawText(QRectF(0, 0, 30, 30), Qt::AlignCenter, "文");
                    });
        }
    }
}

void bubble()
{
    const struct
    {
        const char *name;
        int width;
        int height;
    } modes[] = {{"opr", 317, 111}, {"mnote", 437, 140}, {"wnote", 446, 194}};
    for (const auto &mode : modes)
    {
        // The plain name holds the variant with the arrow at the bottom left; lt, rt and rb put it
        // at the top left, top right and bottom right. Right-hand arrows mirror the left ones: for
        // opr, 317 - 40 = 277.
        panel(QString("read/bubble_%1.png").arg(mode.name), mode.width, mode.height, 40, false);
        panel(QString("read/bubble_position/bubble_%1_lt.png").arg(mode.name), mode.width, mode.height, 40, true);
        panel(QString("read/bubble_position/bubble_%1_rt.png").arg(mode.name), mode.width, mode.height,
              mode.width - 40, true);
        panel(QString("read/bubble_position/bubble_%1_rb.png").arg(mode.name), mode.width, mode.height,
              mode.width - 40, false);
    }
    const struct
    {
        const char *name;
        QColor color;
        // The same value as color, as text for the file name of the note mark, so both have to be
        // changed together.
        const char *hex;
    } colours[] = {{"outline_g", QColor("#6BC468"), "6BC468"},
                   {"outline_y", QColor("#F3A200"), "F3A200"},
                   {"outline_p", QColor("#D74D1E"), "D74D1E"},
                   {"outline_b", QColor("#41A1D0"), "41A1D0"},
                   {"outline_pp", QColor("#7B589E"), "7B589E"}};
    for (const auto &colour : colours)
    {
        for (bool hover : {false, true})
        {
            picture(QString("read/%1%2.png").arg(colour.name, hover ? "-h" : ""), 32, 32,
                    [&](QPainter &p, const QColor &) {
                        if (hover)
                        {
                            p.setPen(pen(colour.color, 1.5));
                            p.setBrush(Qt::NoBrush);
                            p.drawEllipse(QPointF(16, 16), 12, 12);
                        }
                        p.setPen(Qt::NoPen);
                        p.setBrush(colour.color);
                        p.drawEllipse(QPointF(16, 16), 8.5, 8.5);
                    });
        }
        picture(QString("read/note_%1.png").arg(colour.hex), 13, 13, [&](QPainter &p, const QColor &) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour.color);
            p.drawRoundedRect(QRectF(0.5, 0.5, 12, 10), 2, 2);
            p.drawPolygon(QPolygonF({QPointF(3, 10), QPointF(3, 13), QPointF(6.5, 10)}));
            p.setPen(pen(Qt::white, 1));
            p.drawLine(QPointF(3, 4), QPointF(10, 4));
            p.drawLine(QPointF(3, 7), QPointF(8, 7));
        });
    }
    picture("read/dashed.png", 1, 13, [](QPainter &p, const QColor &) {
        // Two rows are drawn and one left clear: dashes start at y = 0, 3, 6, 9 and 12, and the
        // picture's edge cuts the last to one row.
        for (int y = 0; y < 13; y += 3)
            p.fillRect(QRect(0, y, 1, 2), QColor(0xcc, 0xcc, 0xcc));
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is built, as Qt picks its platform plugin there.
    // The offscreen plugin needs no display, and the application object itself is needed for
    // drawing text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: MakeReadingIcons <reader/Resources folder>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    toolbar();
    sideBar();
    fontSelector();
    bubble();
    return 0;
}

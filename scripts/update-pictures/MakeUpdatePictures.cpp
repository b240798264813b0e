// Draws the updater's window backgrounds into update/Resources: a white card with a thin frame and a soft
// shadow, inside the margins the windows leave for it. Run by make-update-pictures.sh; the PNG files it
// writes are kept in the repository.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace
{

void card(const QString &path, int width, int height, const QRect &area)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int spread = 8; spread >= 1; --spread)
    {
        QPainterPath shadow;
        shadow.addRoundedRect(QRectF(area).adjusted(-spread, -spread + 2, spread, spread + 2), 6 + spread, 6 + spread);
        painter.fillPath(shadow, QColor(0, 0, 0, 4));
    }
    QPainterPath body;
    body.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(body, Qt::white);
    painter.setPen(QColor(0xE3, 0xE3, 0xE3));
    painter.drawPath(body);
    painter.end();
    if (!image.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: MakeUpdatePictures FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    card(folder + "/update-bg.png", 432, 362, QRect(12, 6, 408, 334));
    card(folder + "/pro-bg.png", 466, 237, QRect(12, 6, 442, 209));
    return 0;
}

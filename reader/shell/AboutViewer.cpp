/*
 * Builds the about box once in the constructor as a single column of fixed gaps, and paints its
 * background behind the labels. The version label is the only one kept as a member, because
 * shownVersion reads the text back from it. Closing only hides the dialog, so the same object can
 * be shown again.
 */
#include "reader/shell/AboutViewer.h"

#include "reader/common/ReaderResources.h"
#include "reader/common/ReaderVersion.h"
#include "reader/view/AboutTitle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace
{

QLabel *centredLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

CAboutViewer::CAboutViewer(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Comes before the first ":/image" path is used, since Qt finds such a path only once the
    // resource holding it is registered.
    initReaderResources();
    setWindowModality(Qt::WindowModal);
    auto *title = new CAboutTitle(412, ":/image/Resources/image/close.png", QString(), this);
    connect(title, &CAboutTitle::signal_close, this, &CAboutViewer::on_close_slot);

    auto *logo = new QLabel(this);
    logo->setFixedSize(62, 62);
    logo->setPixmap(QPixmap(":/image/Resources/image/logo.png"));
    m_version = centredLabel(versionText(kReaderVersion), "font:bold 16px '微软雅黑';color:#666;", this);
    auto *contact = centredLabel(QStringLiteral("客服邮箱：support@tivrasoft.example"),
                                 "font:12px '微软雅黑';color:#999", this);
    auto *legal = centredLabel(QStringLiteral("Copyright © TivraSoft 保留所有权利"), "font:12px '微软雅黑';color:#999",
                               this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(55);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    layout->addWidget(m_version);
    layout->addSpacing(68);
    layout->addWidget(contact);
    layout->addSpacing(10);
    layout->addWidget(legal);
    layout->addSpacing(45);
}

QString CAboutViewer::versionText(const QString &version)
{
    QString completed = version;
    switch (version.count('.'))
    {
    case 1:
        completed += ".0.0";
        break;
    case 2:
        completed += ".0";
        break;
    default:
        break;
    }
    // The word size of this build: the original only came in 32 bits.
    return QStringLiteral("版本：%1(%2位)").arg(completed).arg(sizeof(void *) * 8);
}

QString CAboutViewer::shownVersion() const
{
    return m_version->text();
}

void CAboutViewer::on_close_slot()
{
    hide();
}

void CAboutViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The picture is stretched to the dialog's current size, so it covers the box whatever size
    // the owner gives it.
    painter.drawPixmap(rect(), QPixmap(":/image/Resources/image/about-bg.png"));
}

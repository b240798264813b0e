/*
 * Sits between the page template and the reading view: mouse and wheel events come in here and
 * leave as signals. On mouse moves it asks the page's script for a tip text, and m_tip holds the
 * one tip that can be up at a time. The context menu is QWebPage's standard one, cut down to two
 * picture actions that are renamed and also tied to this view's slots.
 */
#include "reader/view/MyWebView.h"

#include "reader/common/ReaderResources.h"
#include "reader/common/UiText.h"
#include "reader/view/MyWebPage.h"
#include "reader/view/PageHtml.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWheelEvent>

namespace
{

constexpr int kTipTextWidth = 188;
constexpr int kTipPointSize = 9;

QString menuStyle()
{
    // Called before the file is opened from its resource path. The style below is used when
    // opening fails.
    initReaderResources();
    QFile file(QStringLiteral(":/qss/menu.qss"));
    if (file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll());
    return QStringLiteral("QMenu{background:#F0F0F0;}QMenu::item{margin:1px;padding:2px 25px 2px 20px;}"
                          "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:0,y2:0,stop:0 #c1d8f6,"
                          "stop:1 #fff);border:1px solid #aecff7;color:#000;}");
}

} // namespace

MyWebView::MyWebView(QWidget *parent) : QWebView(parent), m_page(new MyWebPage(this))
{
    setPage(m_page);
    // Without tracking, moves would arrive only while a button is held, and no tip would show on
    // hovering.
    setMouseTracking(true);
}

MyWebView::~MyWebView()
{
    if (m_tip)
        m_tip->deleteLater();
}

QString MyWebView::selectionToText(const QString &html)
{
    return pagehtml::selectionToText(html);
}

// Centres the tip on the mouse and puts it 12 below, shifted to stay in the view. With a 200x40
// tip in a 400x600 view, the mouse at (50, 300) gives (0, 312). At (380, 580) the tip would end at
// 632, so it goes above, to (200, 528). If it fits neither above nor below, it starts at the top
// edge.
QPoint MyWebView::tipPosition(const QSize &tip, const QPoint &mouse, const QSize &view)
{
    const int w = tip.width();
    const int h = tip.height();
    const int x = mouse.x();
    const int y = mouse.y();
    int left = x - w / 2;
    if (left < 0)
        left = 0;
    if (x + w / 2 > view.width())
        left = view.width() - w;
    int top = y + 12;
    if (y - h - 12 < 0)
        top = y + 12 + h < view.height() ? y + 12 : 0;
    else if (y + 12 + h > view.height())
        top = y - h - 12;
    return QPoint(left, top);
}

void MyWebView::showTip(const QString &text, const QPoint &at)
{
    hideTip();
    if (text.isEmpty())
        return;
    QString wrapped = text;
    const QSize size = wrappedTextSize(kTipPointSize, wrapped, kTipTextWidth);
    m_tip = new QWidget(this);
    m_tip->setObjectName(QStringLiteral("remark"));
    m_tip->setAttribute(Qt::WA_StyledBackground);
    m_tip->setStyleSheet(QStringLiteral("#remark{border-radius:5px;background:#3595CC}"));
    auto *layout = new QVBoxLayout(m_tip);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *label = new QLabel(wrapped, m_tip);
    label->setObjectName(QStringLiteral("thint"));
    label->setStyleSheet(QStringLiteral("#thint{font:9pt '%1';color:white;background:#3595CC}").arg(uiFontFamily()));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // The 12 added pixels are the layout's margins of 6 on both sides; tipPosition gets the same
    // padded size.
    m_tip->setFixedWidth(size.width() + 12);
    m_tip->setMinimumHeight(size.height() + 12);
    m_tip->move(tipPosition(QSize(size.width() + 12, size.height() + 12), at, this->size()));
    m_tip->show();
}

void MyWebView::hideTip()
{
    if (!m_tip)
        return;
    m_tip->hide();
    m_tip->deleteLater();
    // The widget lives on until the event loop deletes it, so the pointer is cleared now to let a
    // new tip be made.
    m_tip = nullptr;
}

void MyWebView::on_grapPic_slot()
{
    emit signal_grapPic();
}

void MyWebView::on_savePic_slot()
{
    emit signal_savePic();
}

void MyWebView::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the base handler runs, since handling the release can change the selection.
    const QString selected = selectionToText(selectedHtml());
    const QPoint at = event->pos();
    QWebView::mouseReleaseEvent(event);
    // Last: a receiver may reload the page views and delete this one.
    emit signal_selection(selected, at, false);
}

void MyWebView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class isn't called, so a double click doesn't select a word.
    event->ignore();
}

void MyWebView::mouseMoveEvent(QMouseEvent *event)
{
    // If the page doesn't define the function, the result is invalid and counts as no tip. A tip
    // already up is neither moved nor rebuilt while the script keeps returning a value.
    const QVariant tip = page()->mainFrame()->evaluateJavaScript(QStringLiteral("mouseoverTip()"));
    if (!tip.isValid() || tip.isNull())
        hideTip();
    else if (!m_tip)
        showTip(tip.toString(), event->pos());
    QWebView::mouseMoveEvent(event);
}

void MyWebView::wheelEvent(QWheelEvent *event)
{
    emit signal_wheelPage(event->angleDelta().y());
    event->accept();
}

void MyWebView::contextMenuEvent(QContextMenuEvent *event)
{
    // Must come before the menu is made, because the page's picture actions depend on what lies
    // under this point.
    page()->updatePositionDependentActions(event->pos());
    QMenu *menu = page()->createStandardContextMenu();
    if (!menu)
        return;
    menu->setStyleSheet(menuStyle());
    QAction *copyImage = page()->action(QWebPage::CopyImageToClipboard);
    QAction *saveImage = page()->action(QWebPage::CopyImageUrlToClipboard);
    for (QAction *action : menu->actions())
    {
        if (action == copyImage)
        {
            action->setText(QStringLiteral("复制图片"));
            // The action belongs to the page and returns in each new menu. Without the unique
            // connection, the slot would run once more for every menu opened before.
            connect(action, &QAction::triggered, this, &MyWebView::on_grapPic_slot, Qt::UniqueConnection);
        }
        else if (action == saveImage)
        {
            action->setText(QStringLiteral("图片另存为"));
            connect(action, &QAction::triggered, this, &MyWebView::on_savePic_slot, Qt::UniqueConnection);
        }
        else
        {
            menu->removeAction(action);
        }
    }
    if (!menu->actions().isEmpty())
        menu->exec(event->globalPos());
    menu->deleteLater();
}

/*
 * Shows a parsed catalogue as a tree and ties the two together by position: the nth item in tree
 * order stands for the nth entry of m_contents->list(). Both markPlace and the click slot count
 * through the tree this way, so the list has to keep the order of the tree. Until load has run
 * there are no contents; entries then returns an empty list, and marking and clicks do nothing.
 */
#include "reader/view/Catalog.h"

#include "reader/common/ReaderResources.h"
#include "reader/common/UiText.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

Catalog::Catalog(QWidget *parent) : QWidget(parent)
{
    initReaderResources();
    setFixedWidth(355);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_tree = new QTreeWidget(this);
    m_tree->setFocusPolicy(Qt::NoFocus);
    connect(m_tree, &QTreeWidget::itemClicked, this, &Catalog::on_itemClicked_slot);
    QFile style(QStringLiteral(":/qss/catalog.qss"));
    if (style.open(QIODevice::ReadOnly))
        m_tree->setStyleSheet(QString::fromUtf8(style.readAll()));
    m_tree->setRootIsDecorated(false);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->header()->setVisible(false);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->hide();
    m_empty = new QLabel(QStringLiteral("暂无目录"), this);
    m_empty->setStyleSheet(QStringLiteral("font:14pt '%1';color:#073642").arg(uiFontFamily()));
    m_empty->hide();
}

Catalog::~Catalog()
{
    m_tree->deleteLater();
    m_empty->deleteLater();
}

void Catalog::load(const QByteArray &json)
{
    delete m_contents;
    m_contents = new Contents(this);
    m_contents->setSource(m_tree, json);
    m_contents->parse();
    m_contents->buildTree();
    // Entries answer clicks; they are never selected or edited.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        (*it)->setFlags(Qt::ItemIsEnabled);
    m_tree->expandAll();
    // A widget takes no second layout while it has one, so the old one goes first. The tree and
    // the label survive this, as they are children of the panel and not of the layout.
    delete layout();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(18, 0, 11, 0);
    if (m_tree->topLevelItemCount() > 0)
    {
        box->addWidget(m_tree);
        m_tree->show();
        m_empty->hide();
    }
    else
    {
        box->addStretch();
        box->addWidget(m_empty, 0, Qt::AlignCenter);
        box->addStretch();
        m_empty->show();
        m_tree->hide();
    }
}

QList<Contents::CONTENTS> Catalog::entries() const
{
    return m_contents ? m_contents->list() : QList<Contents::CONTENTS>();
}

void Catalog::markPlace(int place, bool byParagraph)
{
    if (!m_contents)
        return;
    const QList<Contents::CONTENTS> list = m_contents->list();
    // Entries whose number cannot be read are passed over. With pages 1, 5 and 9 and place 7,
    // index 1 is marked; a place before the first entry leaves the mark on index 0.
    int marked = 0;
    for (int index = 0; index < list.size(); ++index)
    {
        bool ok = false;
        const int begins = (byParagraph ? list[index].paraix : list[index].pageno).toInt(&ok);
        if (ok && begins <= place)
            marked = index;
    }
    int index = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it, ++index)
    {
        QFont font = (*it)->font(0);
        font.setBold(index == marked);
        (*it)->setFont(0, font);
        (*it)->setForeground(0, index == marked ? QColor(0xff, 0x58, 0x4c) : QColor(0x33, 0x33, 0x33));
        if (index == marked)
        {
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it);
        }
    }
}

void Catalog::on_itemClicked_slot(QTreeWidgetItem *item, int)
{
    if (!item || !m_contents)
        return;
    int index = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it && *it != item; ++it)
        ++index;
    const QList<Contents::CONTENTS> list = m_contents->list();
    // An item with no entry at its position reports nothing.
    if (index >= list.size())
        return;
    // A copy, and the item is not touched after the signal, so a receiver may load another
    // catalogue.
    const Contents::CONTENTS entry = list[index];
    item->setSelected(false);
    emit signal_itemSelect(entry);
}

void Catalog::paintEvent(QPaintEvent *)
{
    // Also covers the margins beside the tree, 18 pixels on the left and 11 on the right.
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(0xfa, 0xfa, 0xfa));
}

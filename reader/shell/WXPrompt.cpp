/*
 * Lays out a small prompt with a title strip, three lines of text and two answer buttons, and
 * reports the choice through signals. Both answers share one signal whose flag tells them apart,
 * while the close button has its own. The prompt neither hides nor deletes itself, so the receiver
 * of the signals has to do that.
 */
#include "reader/shell/WXPrompt.h"

#include "reader/common/ReaderResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

CWXPrompt::CWXPrompt(QWidget *parent) : QWidget(parent)
{
    // Must precede the style sheets and the painting, which name images by ":/" paths.
    initReaderResources();

    auto *topBar = new QWidget(this);
    topBar->setFixedSize(390, 36);
    topBar->setObjectName("WXPromptTop");
    topBar->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border on the strip alone; a sheet without a selector would also
    // apply to the title and the close button inside it.
    topBar->setStyleSheet("#WXPromptTop{border-bottom:1px solid #ececec;border-top:none;"
                          "border-left:none;border-right:none;border-radius:0}");
    auto *title = new QLabel(QStringLiteral("提示"), topBar);
    title->setStyleSheet("border:none;font:bold 16px '微软雅黑'");
    m_close = new QToolButton(topBar);
    m_close->setFixedSize(32, 24);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet("QToolButton{border-image: url(:/image/Resources/image/close-n.png);}"
                           "QToolButton:hover{border-image: url(:/image/Resources/image/close-h.png);}");
    connect(m_close, &QToolButton::clicked, this, &CWXPrompt::on_wxclose_slot);
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addSpacing(6);
    topLayout->addWidget(title);
    // The stretch takes up the free width and so pushes the close button to the right end.
    topLayout->addStretch();
    topLayout->addWidget(m_close);

    auto *question = new QLabel(QStringLiteral("是否用当前微信直接登录？"), this);
    question->setStyleSheet("font:bold 15px '微软雅黑'");
    auto *registerText = new QLabel(QStringLiteral("微信注册：用微信帐户直接注册登录；"), this);
    registerText->setStyleSheet("font:14px '微软雅黑'");
    auto *accountText = new QLabel(QStringLiteral("已有帐户：用已有帐户登录，自动关联当前微信"), this);
    accountText->setStyleSheet("font:14px '微软雅黑'");
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->setContentsMargins(30, 0, 30, 0);
    texts->addWidget(question);
    texts->addSpacing(20);
    texts->addWidget(registerText);
    texts->addWidget(accountText);

    m_haveId = new QPushButton(QStringLiteral("已有帐户"), this);
    // With no selector and no hover rule this button looks the same under the pointer, while the
    // other one takes on this red only when hovered.
    m_haveId->setStyleSheet("border-radius:3px;background:#ff584c;color:white;font:15px '微软雅黑'");
    m_register = new QPushButton(QStringLiteral("微信注册"), this);
    m_register->setStyleSheet("QPushButton{border-radius:3px;border:1px solid #ddd;color:#666;font:15px '微软雅黑';}"
                              "QPushButton::hover{background:#ff584c;color:white;border:none;}");
    for (QPushButton *button : {m_haveId, m_register})
    {
        button->setFixedSize(88, 30);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_haveId, &QPushButton::clicked, this, &CWXPrompt::on_haveID_slot);
    connect(m_register, &QPushButton::clicked, this, &CWXPrompt::on_WXReg_slot);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(m_haveId);
    buttons->addWidget(m_register);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    // Without side margins the strip reaches both edges, and its fixed width of 390 is the least
    // the layout allows.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(4);
    layout->addWidget(topBar);
    layout->addSpacing(16);
    layout->addLayout(texts);
    layout->addSpacing(25);
    layout->addLayout(buttons);
    layout->addSpacing(40);
}

void CWXPrompt::on_haveID_slot()
{
    emit signal_WXClicked(true);
}

void CWXPrompt::on_WXReg_slot()
{
    emit signal_WXClicked(false);
}

void CWXPrompt::on_wxclose_slot()
{
    emit signal_WXClose();
}

void CWXPrompt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The picture is scaled to the whole widget, whatever its own size, so a change in the
    // layout's height also stretches the background.
    painter.drawPixmap(rect(), QPixmap(":/login/Resources/login/wxprompt_bg.png"));
}

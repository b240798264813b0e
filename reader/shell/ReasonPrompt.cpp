/*
 * Builds the recommendation form, checks what was entered and hands the reason and phone number on
 * through signal_submit. The constructor lays out the widgets and connects them; choosing a reason
 * shows or hides the free text with its counter and switches the background. Submitting runs the
 * checks in turn, emits the signal and then goes through on_close_slot(), which puts the form back
 * to its first state because the same object is shown again. The button ids 1 to 3 tie the radio
 * buttons to the checks.
 */
#include "reader/shell/ReasonPrompt.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/ReaderResources.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{

// Used for the counter and for the check on submitting; the counter's first text, "0/100", is
// written out in the constructor and has to change with it.
const int MaxReasonLength = 100;

QLabel *plainLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

ReasonPrompt::ReasonPrompt(QWidget *parent) : QWidget(parent)
{
    // Comes first because the style sheets and the background below name images under :/read.
    initReaderResources();

    auto *topBar = new QLabel(this);
    topBar->setFixedHeight(36);
    topBar->setStyleSheet("border-bottom:1px solid #ececec;border-top:none;                               "
                          "border-left:none;border-right:none;border-radius:0");
    auto *title = plainLabel(QStringLiteral("荐购"), "border:none;font:bold 16px '微软雅黑'", topBar);
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addSpacing(11);
    topLayout->addWidget(title);
    topLayout->addStretch();

    // The font tag makes the label show rich text, which colours the asterisk of the required
    // field.
    auto *reasonLabel =
        plainLabel(QStringLiteral("<font color='#ff584c'>* </font>荐购理由"), "border:none;font:14px '微软雅黑'", this);
    m_reasons = new QButtonGroup(this);
    m_reasons->setExclusive(true);
    auto *reasonRow = new QHBoxLayout;
    reasonRow->setSpacing(18);
    const QStringList texts{QStringLiteral("学习需要"), QStringLiteral("千古佳作"), QStringLiteral("其他")};
    for (int i = 0; i < texts.size(); ++i)
    {
        auto *button = new QRadioButton(texts[i], this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet("QRadioButton{border:none;font:14px '微软雅黑'}"
                              "QRadioButton::indicator::unchecked{image:url(:/read/Resources/read/check.png);}"
                              "QRadioButton::indicator::checked{image: url(:/read/Resources/read/checked.png);}");
        // Ids start at 1 in the order of the texts. on_clicked_slot() decides by these numbers, so
        // reordering the list changes which reason is submitted.
        m_reasons->addButton(button, i + 1);
        reasonRow->addWidget(button);
    }
    reasonRow->addStretch();
    // Checking a button from code does not emit buttonClicked, so the free text must be hidden
    // separately, as is done below.
    m_reasons->button(1)->setChecked(true);
    connect(m_reasons, qOverload<QAbstractButton *>(&QButtonGroup::buttonClicked), this,
            &ReasonPrompt::on_buttonClicked_slot);

    m_reasonText = new QTextEdit(this);
    m_reasonText->setFixedSize(256, 70);
    m_reasonText->setStyleSheet("QTextEdit{border:1px solid #ececec;border-radius:3px;font:14px '微软雅黑'}"
                                "                             QTextEdit::hover{border:1px solid #C7E2F1;}");
    m_reasonText->hide();
    // The slot writes to m_counter, which is created on the next line, so no text may be put into
    // the field before that.
    connect(m_reasonText, &QTextEdit::textChanged, this, &ReasonPrompt::on_textChanged);
    m_counter = plainLabel(QStringLiteral("0/100"), "border:none;", this);
    m_counter->hide();
    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(10);
    textColumn->addWidget(m_reasonText);
    textColumn->addWidget(m_counter);

    auto *phoneLabel = plainLabel(QStringLiteral("联系电话"), "border:none;font:12px '微软雅黑'", this);
    m_phone = new QLineEdit(this);
    m_phone->setFixedSize(256, 36);
    m_phone->setStyleSheet("QLineEdit{border:1px solid #ececec;border-radius:3px;padding-left:16px;"
                           "                           font:12px '微软雅黑';}"
                           "QLineEdit::hover{border:1px solid #C7E2F1;}");
    m_phone->setPlaceholderText(QStringLiteral("常用电话（选填）"));

    m_submit = new QPushButton(QStringLiteral("提交"), this);
    m_submit->setStyleSheet("border-radius:3px;background:#ff584c;color:white;font:15px '微软雅黑'");
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setStyleSheet("QPushButton{border-radius:3px;border:1px solid #ddd;color:#666;font:15px '微软雅黑';}"
                           "                            QPushButton::hover{background:#ff584c;color:white;"
                           "border:none;}");
    auto *buttonRow = new QHBoxLayout;
    for (QPushButton *button : {m_submit, m_close})
    {
        button->setFixedSize(84, 28);
        button->setFocusPolicy(Qt::NoFocus);
        buttonRow->addWidget(button);
    }
    connect(m_submit, &QPushButton::clicked, this, &ReasonPrompt::on_clicked_slot);
    connect(m_close, &QPushButton::clicked, this, &ReasonPrompt::on_close_slot);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(40, 0, 40, 0);
    body->setSpacing(0);
    body->addWidget(reasonLabel);
    body->addSpacing(14);
    body->addLayout(reasonRow);
    body->addSpacing(4);
    body->addLayout(textColumn);
    body->addStretch();
    body->addSpacing(14);
    body->addWidget(phoneLabel);
    body->addWidget(m_phone);
    body->addStretch();
    body->addSpacing(24);
    body->addLayout(buttonRow);
    body->addSpacing(30);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The form keeps to the size its layout asks for: it grows when the free text and counter
    // appear, shrinks when they go, and cannot be resized by the user.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->addSpacing(3);
    outer->addWidget(topBar);
    outer->addSpacing(14);
    outer->addLayout(body);
}

// on_close_slot() empties the field, so a number has to be set again for each showing.
void ReasonPrompt::setPhone(const QString &phone)
{
    if (!phone.isEmpty())
        m_phone->setText(phone);
}

void ReasonPrompt::on_buttonClicked_slot(QAbstractButton *button)
{
    // Recognised by its label, while on_clicked_slot() goes by id; a new wording has to be changed
    // here and in the constructor together.
    if (button->text() == QStringLiteral("其他"))
    {
        // A second click on the same button keeps what was typed; the text is cleared only when
        // the field reappears after another reason was chosen.
        if (m_reasonText->isHidden())
        {
            m_reasonText->clear();
            m_reasonText->show();
            m_counter->show();
        }
        m_otherReason = true;
    }
    else
    {
        m_reasonText->hide();
        m_counter->hide();
        m_otherReason = false;
    }
    // Repaints the form, since paintEvent() picks the background by m_otherReason.
    update();
}

void ReasonPrompt::on_textChanged()
{
    // size() counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two. Typing is not cut off: the counter can read "101/100", and submitting then
    // stops.
    m_count = m_reasonText->toPlainText().size();
    m_counter->setText(QStringLiteral("%1/%2").arg(m_count).arg(MaxReasonLength));
}

void ReasonPrompt::on_clicked_slot()
{
    static const QRegularExpression elevenDigits(QStringLiteral("^\\d{11}$"));
    const QString phone = m_phone->text();
    // The phone number is optional, but one that is given must be exactly eleven digits; spaces or
    // a country prefix are refused. A failed check leaves the form open with its contents.
    if (!phone.isEmpty() && !elevenDigits.match(phone).hasMatch())
    {
        showMessage(QStringLiteral("手机号格式不正确"));
        m_phone->setFocus();
        return;
    }
    const int chosen = m_reasons->checkedId();
    const QString freeText = m_reasonText->toPlainText();
    // Ids 1 and 2 carry their own text, so an empty field matters only for the third reason.
    if (freeText.isEmpty() && chosen != 1 && chosen != 2)
    {
        showMessage(QStringLiteral("请输入其他荐购理由"));
        m_reasonText->setFocus();
        return;
    }
    // Exactly 100 passes, 101 is refused.
    if (m_count > MaxReasonLength)
    {
        showMessage(QStringLiteral("荐购字数超出最大输入范围"));
        return;
    }
    const QString reason = chosen == 1   ? QStringLiteral("学习需要")
                           : chosen == 2 ? QStringLiteral("千古佳作")
                                         : freeText;
    // Emitted before the form is reset; reason and phone are local copies, so clearing the fields
    // afterwards does not affect them.
    emit signal_submit(reason, phone);
    on_close_slot();
}

void ReasonPrompt::on_close_slot()
{
    // Clearing typed text also runs on_textChanged(), which brings m_count and the counter back to
    // 0.
    m_reasonText->clear();
    m_phone->clear();
    // No buttonClicked follows from this, so the lines below hide the free text and reset the flag
    // themselves.
    m_reasons->button(1)->setChecked(true);
    m_reasonText->hide();
    m_counter->hide();
    m_otherReason = false;
    close();
}

void ReasonPrompt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Gives purchase_ext.png while the free text is in use and purchase.png otherwise; the image
    // is stretched over the whole form.
    const QPixmap background(QStringLiteral(":/read/Resources/read/purchase%1.png").arg(m_otherReason ? "_ext" : ""));
    painter.drawPixmap(rect(), background);
}

void ReasonPrompt::showMessage(const QString &text)
{
    ReaderPrompter::information(this, QStringLiteral("提示"), text);
}

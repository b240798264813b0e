/*
 * A bubble-shaped panel for choosing the text size, in one of two forms fixed at construction: a
 * font slider with four background themes, or a plain zoom slider. The slider holds the only size
 * state. The buttons merely move it, and its value change is what gets announced, so dragging,
 * clicking and setting from code all take the same path out. Theme clicks are announced as numbers
 * and not remembered here.
 */
#include "reader/view/FontSelector.h"

#include "reader/common/UiText.h"
#include "reader/view/ReadingStyles.h"
#include "reader/view/ReadingViewResources.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

// The flag is kept because paintEvent picks the matching bubble picture by it; the layout is built
// once and not switched later.
CFontSelector::CFontSelector(bool qvbf, QWidget *parent) : QWidget(parent), m_qvbf(qvbf)
{
    initReadingViewResources();
    if (qvbf)
        buildQvbf();
    else
        buildPdf();
}

// The name serves twice, as object name and as picture file: "zoomin" shows zoomin.png. Renaming a
// button therefore needs a picture of the new name.
QToolButton *CFontSelector::sizeButton(const QString &name, int width, int height)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setFixedSize(width, height);
    button->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/%1.png)").arg(name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Positions start at 0, so a maximum of 4 gives five steps.
QSlider *CFontSelector::makeSlider(int maximum, int value, int width)
{
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, maximum);
    slider->setPageStep(1);
    slider->setValue(value);
    slider->setFixedSize(width, 20);
    // If the style resource cannot be opened, the slider keeps its default look and still works.
    QFile style(QStringLiteral(":/qss/font-slider.qss"));
    if (style.open(QIODevice::ReadOnly))
        slider->setStyleSheet(QString::fromUtf8(style.readAll()));
    // Connected after setValue, so the starting value is not announced as a change.
    connect(slider, &QSlider::valueChanged, this, &CFontSelector::on_size_change_slot);
    return slider;
}

void CFontSelector::buildQvbf()
{
    setFixedSize(362, 152);
    const QString captionStyle = QStringLiteral("font: 14px '%1';color:#333").arg(uiFontFamily());
    auto *captions = new QVBoxLayout;
    captions->setContentsMargins(0, 44, 0, 24);
    captions->setSpacing(10);
    auto *sizeCaption = new QLabel(QStringLiteral("字体大小："), this);
    auto *themeCaption = new QLabel(QStringLiteral("背景主题："), this);
    for (QLabel *caption : {sizeCaption, themeCaption})
    {
        caption->setStyleSheet(captionStyle);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        captions->addWidget(caption);
    }
    themeCaption->setFixedWidth(84);

    m_smaller = sizeButton(QStringLiteral("A-"), 19, 16);
    // The positions 0 to 4 are indexes into the font classes, which is why setFontClass can set
    // the slider from indexOfFontClass.
    m_slider = makeSlider(4, readingstyles::kDefaultFontIndex, 165);
    m_larger = sizeButton(QStringLiteral("A+"), 23, 17);
    connect(m_smaller, &QToolButton::clicked, this, &CFontSelector::on_small_click_slot);
    connect(m_larger, &QToolButton::clicked, this, &CFontSelector::on_big_click_slot);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(10);
    sizeRow->setContentsMargins(0, 0, 10, 0);
    sizeRow->addWidget(m_smaller);
    sizeRow->addWidget(m_slider);
    sizeRow->addWidget(m_larger);

    auto *themeRow = new QHBoxLayout;
    themeRow->setSpacing(20);
    themeRow->setContentsMargins(0, 0, 10, 0);
    // Row order matches the theme numbers the slots emit: the first row announces 0, the last 3. A
    // new row needs a slot with its own number.
    const struct
    {
        const char *picture;
        void (CFontSelector::*slot)();
        const char *tip;
    } themes[] = {{"font-gy", &CFontSelector::on_gray_click_slot, "日间"},
                  {"font-ly", &CFontSelector::on_lyelow_click_slot, "米白"},
                  {"font-o", &CFontSelector::on_yellow_click_slot, "羊皮纸"},
                  {"font-ge", &CFontSelector::on_blue_click_slot, "护眼绿"}};
    for (const auto &theme : themes)
    {
        auto *button = new QToolButton(this);
        button->setFixedSize(30, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(QString::fromUtf8(theme.tip));
        // Both places take the same name: "font-gy" shows font-gy.png, and font-gy-h.png under the
        // cursor, so each theme needs two pictures.
        button->setStyleSheet(QStringLiteral("QToolButton{border-image:url(:/read/Resources/read/%1.png);}"
                                             "QToolButton:hover{border-image:url(:/read/Resources/read/%1-h.png);}")
                                  .arg(QString::fromLatin1(theme.picture)));
        connect(button, &QToolButton::clicked, this, theme.slot);
        themeRow->addWidget(button);
        m_themes << button;
    }

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 25, 0, 15);
    right->setSpacing(20);
    right->setAlignment(Qt::AlignCenter);
    right->addLayout(sizeRow);
    right->addLayout(themeRow);

    auto *whole = new QHBoxLayout(this);
    whole->setContentsMargins(20, 0, 15, 0);
    whole->addLayout(captions);
    whole->addLayout(right);
}

void CFontSelector::buildPdf()
{
    setFixedSize(292, 62);
    m_smaller = sizeButton(QStringLiteral("zoomout"), 49, 16);
    // Ten zoom steps, 0 to 9, starting at 4. These are positions only; turning them into a scale
    // is left to the receiver of the signal.
    m_slider = makeSlider(9, 4, 136);
    m_larger = sizeButton(QStringLiteral("zoomin"), 49, 16);
    connect(m_smaller, &QToolButton::clicked, this, &CFontSelector::on_small_click_slot);
    connect(m_larger, &QToolButton::clicked, this, &CFontSelector::on_big_click_slot);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(18, 0, 20, 0);
    row->addWidget(m_smaller);
    row->addWidget(m_slider);
    row->addWidget(m_larger);
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 20, 0, 20);
    whole->addLayout(row);
}

// Gives -1, which no slider position can be, when there is no slider.
int CFontSelector::value() const
{
    return m_slider ? m_slider->value() : -1;
}

// Moving the slider emits signal_size_change just as a user's drag does, but only if the index
// differs from the current one. A receiver that calls this in answer to the signal therefore does
// not loop once the values agree.
void CFontSelector::setFontClass(const QString &fontClass)
{
    if (m_slider)
        m_slider->setValue(readingstyles::indexOfFontClass(fontClass));
}

void CFontSelector::on_size_change_slot(int value)
{
    emit signal_size_change(value);
}

void CFontSelector::on_small_click_slot()
{
    // At the lower end 0 - 1 is bounded back to 0, and since the slider's value stays the same,
    // nothing is announced.
    if (m_slider)
        m_slider->setValue(qBound(0, m_slider->value() - 1, m_slider->maximum()));
}

void CFontSelector::on_big_click_slot()
{
    // The upper bound comes from the slider, so this serves both forms: a step from 4 stays at 4
    // in the font form but goes to 5 in the zoom form.
    if (m_slider)
        m_slider->setValue(qBound(0, m_slider->value() + 1, m_slider->maximum()));
}

void CFontSelector::on_gray_click_slot()
{
    // The number is the theme's place in the table in buildQvbf, counted from 0; the two must be
    // changed together.
    emit signal_theme_change(0);
}

void CFontSelector::on_lyelow_click_slot()
{
    emit signal_theme_change(1);
}

void CFontSelector::on_yellow_click_slot()
{
    emit signal_theme_change(2);
}

void CFontSelector::on_blue_click_slot()
{
    emit signal_theme_change(3);
}

void CFontSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The picture is stretched over the whole widget, and the child controls are painted on top of
    // it.
    painter.drawPixmap(rect(), QPixmap(m_qvbf ? QStringLiteral(":/read/Resources/read/bubble_font.png")
                                              : QStringLiteral(":/read/Resources/read/bubble_font_small.png")));
}

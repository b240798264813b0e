/*
 * A frameless waiting box with a looping animation under a line of text on a dark ground. It
 * starts as a window-modal dialog and can be switched to an ordinary non-modal window and back.
 * The animation runs from construction until the box is destroyed.
 */
#include "reader/view/DownWait.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace, hence this free function.
static void InitialiseWaitResources()
{
    Q_INIT_RESOURCE(CoverAndWait);
}

CDownWait::CDownWait(QWidget *parent) : QWidget(parent)
{
    InitialiseWaitResources();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(200, 100);

    auto *movieLabel = new QLabel(this);
    movieLabel->setAlignment(Qt::AlignHCenter);
    movieLabel->setFixedSize(160, 24);
    // The label does not take ownership of the movie and it has no parent, so the destructor
    // deletes it.
    m_movie = new QMovie(":/image/Resources/image/6.gif");
    movieLabel->setMovie(m_movie);
    m_movie->start();

    m_textLabel = new QLabel(this);
    m_textLabel->setAlignment(Qt::AlignHCenter);
    m_textLabel->setStyleSheet("font:16px '微软雅黑';color:lightgray;");

    auto *layout = new QVBoxLayout(this);
    // The layout now sets the size from its contents, so the box follows the length of the text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(12);
    layout->addWidget(m_textLabel, 0, Qt::AlignHCenter);
    layout->addWidget(movieLabel, 0, Qt::AlignHCenter);
    layout->setAlignment(Qt::AlignCenter);
}

CDownWait::~CDownWait()
{
    delete m_movie;
    m_textLabel->deleteLater();
}

void CDownWait::setText(const QString &text)
{
    m_text = text;
    m_textLabel->setText(text);
}

// Changing window flags hides a visible widget, so a caller that switches modes while the box is
// open must show it again.
void CDownWait::setDialogMode(bool on)
{
    if (on)
    {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setWindowModality(Qt::WindowModal);
    }
    else
    {
        setWindowFlags(Qt::Widget | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowMaximizeButtonHint | Qt::WindowType(0x80000000));
        setWindowModality(Qt::NonModal);
    }
}

void CDownWait::paintEvent(QPaintEvent *)
{
    // A dark box, so the light text and the animation stand out whatever lies behind.
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(Qt::black));
}

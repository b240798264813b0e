/*
 * Builds the reading view of one book and holds what its helpers share: side bar, page columns,
 * marks, engine library and laid out book. What depends on the kind of book goes through
 * m_surface, chosen in the constructor and again by setPaging; openBook asks reflows() too, so the
 * paging has to be set before it. openBook creates the contents, search, bookmark, bubble and note
 * helpers. closeBook and the destructor end the search first, then release the book and last the
 * library that the book reads from.
 */
#include "reader/view/ReadWidget.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/UiText.h"
#include "reader/data/DataFolder.h"
#include "reader/engine/BookDocumentFactory.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/view/MyCover.h"
#include "reader/view/MyWebView.h"
#include "reader/view/PageHtml.h"
#include "reader/view/PdfReadingSurface.h"
#include "reader/view/QvbfReadingSurface.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingBubble.h"
#include "reader/view/ReadingContents.h"
#include "reader/view/ReadingFontsAndThemes.h"
#include "reader/view/ReadingPageMode.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReadingStyles.h"
#include "reader/view/ReadingViewResources.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/SearchList.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color:#666;font:12px '%1'").arg(uiFontFamily()));
    return label;
}

QFrame *sunkenLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The style sheet replaces the frame's own drawing: what shows is the top border, one pixel
    // high like the widget.
    line->setStyleSheet(QStringLiteral("border:none;border-top:1px solid #ddd"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

ReadWidget::ReadWidget(const QString &coverAddress, const QString &bookId, QWidget *parent)
    : QWidget(parent), m_bookId(bookId)
{
    // Comes first, because the style sheets below name pictures under :/read.
    initReadingViewResources();
    m_fontsAndThemes = new ReadingFontsAndThemes(*this);
    m_pageMode = new ReadingPageMode(*this);
    setContentsMargins(0, 0, 0, 0);
    // Makes m_sideBar, which the row layout below takes in.
    buildSideBar(coverAddress);

    m_strip = new QWidget(this);
    m_strip->setFixedWidth(27);
    m_strip->setAttribute(Qt::WA_StyledBackground);
    m_strip->setStyleSheet(QStringLiteral("background:#f0f0f0"));
    auto *stripLayout = new QVBoxLayout(m_strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    m_sideToggle = new QPushButton(m_strip);
    m_sideToggle->setCheckable(true);
    m_sideToggle->setFixedSize(27, 48);
    m_sideToggle->setFocusPolicy(Qt::NoFocus);
    m_sideToggle->setCursor(Qt::PointingHandCursor);
    m_sideToggle->setStyleSheet(QStringLiteral("border-image: url(:/read/Resources/read/hide.png);"));
    connect(m_sideToggle, &QPushButton::clicked, this, &ReadWidget::on_showClicked_slot);
    stripLayout->addWidget(m_sideToggle, 0, Qt::AlignVCenter);

    m_pageArea = new QWidget(this);
    m_pageArea->setAttribute(Qt::WA_StyledBackground);
    m_pageArea->setStyleSheet(QStringLiteral("background:#f0f0f0"));
    // Brings the page area's wheel and mouse release events to eventFilter, which turns pages and
    // closes panels.
    m_pageArea->installEventFilter(this);
    // The columns are built inside the page area, so it has to exist by now.
    m_columns = std::make_unique<ReflowPageColumns>(*this, m_pageArea);

    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_sideBar);
    m_row->addWidget(m_strip);
    // The page area alone stretches. In a view 1000 wide, the side bar (268) and the strip (27)
    // leave it 705.
    m_row->addWidget(m_pageArea, 1);
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addLayout(m_row);

    // Made without a parent, so it is a window of its own and Qt does not delete it with this
    // widget; the destructor does that.
    m_toast = new QLabel;
    m_toast->setFixedSize(162, 51);
    m_toast->setAlignment(Qt::AlignCenter);
    m_toast->setStyleSheet(
        QStringLiteral("font:18px '%1';color:#fff;background:rgba(0,0,0,175);border-radius:10px").arg(uiFontFamily()));
    m_toast->hide();
    m_toastTimer = new QTimer(this);
    // Single shot: one start of the timer closes the toast once.
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &QTimer::timeout, m_toast, &QLabel::close);

    const DataFolder &folder = DataFolder::current();
    m_marks.setBookId(m_bookId);
    // The selection is asked for when it is needed, not copied here. The lambda may hold this,
    // because m_marks is a member and ends with the widget.
    m_marks.setSelectionSource([this] { return selectedText(); });
    m_marks.open(folder.bookmarkFile(), folder.bookNoteFile());
    m_pageTimer.start();
    // A first choice from the paging as it stands; setPaging chooses again. It comes last, since
    // the surface is given this view and works on the parts made above.
    chooseSurface();
}

ReadWidget::~ReadWidget()
{
    // The search reads the book let go below.
    delete m_search;
    m_search = nullptr;
    if (m_toast)
        m_toast->deleteLater();
    delete m_bookmarks;
    m_bookmarks = nullptr;
    // The page views go while the book they show is still there.
    m_columns->removePageViews();
    // The book was opened with a plain pointer to m_document, so it has to go before the library.
    // After closeBook both are null already and these steps do nothing.
    m_book.reset();
    delete m_document;
}

void ReadWidget::buildSideBar(const QString &coverAddress)
{
    m_sideBar = new QWidget(this);
    m_sideBar->setFixedWidth(268);
    m_sideBar->setAttribute(Qt::WA_StyledBackground);
    m_sideBar->setStyleSheet(QStringLiteral("background:#f5f5f5"));
    m_bookInfo = new QWidget(m_sideBar);
    m_bookInfo->setFixedHeight(320);

    m_titleLabel = new QLabel(m_bookInfo);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setStyleSheet(QStringLiteral("color:#333;font:bold 16px '%1'").arg(uiFontFamily()));
    m_cover = new CMyCover(m_bookInfo);
    m_cover->setStyleSheet(QStringLiteral("border-image: url(:/read/Resources/read/cover.png)"));
    m_cover->setContentsMargins(4, 4, 4, 4);
    m_cover->setFixedSize(120, 160);
    m_cover->setBookId(m_bookId);
    m_cover->setCover(coverAddress, 120, 160);

    auto *info = new QVBoxLayout(m_bookInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    auto *top = new QVBoxLayout;
    top->setSpacing(10);
    top->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    top->addWidget(m_cover, 0, Qt::AlignHCenter);
    info->addLayout(top);
    info->addSpacing(10);
    info->addWidget(sunkenLine(m_bookInfo));
    info->addSpacing(15);

    m_authorLabel = captionLabel(QString(), m_bookInfo);
    m_publisherLabel = captionLabel(QString(), m_bookInfo);
    m_progress = new QProgressBar(m_bookInfo);
    m_progress->setFixedSize(75, 6);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar{background:#ebebeb;border:none;border-radius:3px}"
                                             "QProgressBar::chunk{background:#ff584c;border-radius:3px}"));
    m_percentLabel = captionLabel(QString(), m_bookInfo);
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(14, 0, 14, 0);
    rows->setSpacing(5);
    // The order of the table is the order of the rows, and each caption stands left of its widget.
    const std::pair<const char *, QWidget *> fields[] = {
        {"作者：", m_authorLabel}, {"出版社：", m_publisherLabel}, {"阅读进度：", m_progress}};
    for (const auto &field : fields)
    {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(captionLabel(QString::fromUtf8(field.first), m_bookInfo));
        line->addWidget(field.second);
        // The progress row has a second widget, the percentage to the right of the bar.
        if (field.second == m_progress)
            line->addWidget(m_percentLabel);
        // The stretch takes up the spare width and keeps caption and value together on the left.
        line->addStretch();
        rows->addLayout(line);
    }
    m_authorLabel->setWordWrap(true);
    m_publisherLabel->setWordWrap(true);
    info->addLayout(rows);
    info->addStretch();

    auto *side = new QHBoxLayout(m_sideBar);
    // The margins of 10 and 20 leave the book information 238 of the side bar's 268 pixels.
    side->setContentsMargins(10, 30, 20, 0);
    side->addWidget(m_bookInfo, 0, Qt::AlignTop);
}

bool ReadWidget::openBook(const QString &path, QWidget *mainWindow)
{
    m_mainWindow = mainWindow;
    // Read once, so that the marks, the book and the font selector all go by the same answer.
    const bool reflowing = reflows();
    m_marks.setPdfBook(!reflowing);
    // The former book goes before the library it reads from, as in the destructor.
    m_book.reset();
    delete m_document;
    m_document = new EbookLibrary;
    // The library is created for both kinds of book, but only a reflowing book is opened through
    // it here.
    m_document->setFilePath(path);
    if (reflowing)
    {
        m_columns->setHeadersVisible(true);
        BookSource source;
        source.path = path;
        source.library = m_document;
        source.bookId = m_bookId;
        m_book = BookDocumentFactory::openReflowing(source);
        // The new library stays in place after a failure, but this call makes none of the helpers
        // below, so the caller must not go on as if the book were open.
        if (!m_book)
            return false;
        m_pageMode->switchTo(m_pageMode->isDouble());
    }
    else
    {
        m_columns->keepFirstLayoutOnly();
    }

    // For a book that does not reflow, m_book is null here and the contents have just the path to
    // go by.
    m_contents = new ReadingContents(*this, m_book.get(), path);

    m_search = new ReadingSearch(*this);
    // The search list takes the leftmost place, before the side bar.
    m_row->insertWidget(0, m_search->list());

    m_bookmarks = new ReadingBookmarks(*this);
    m_readingBubble = new ReadingBubble(*this);
    m_notes = new ReadingNotes(*this);
    // The mark button of each column is watched whatever the page mode, so switching to two pages
    // needs no further connection.
    for (int column = 0; column < ReflowPageColumns::kColumns; ++column)
        m_bookmarks->watchButton(m_columns->markButton(column), column);

    m_fontsAndThemes->makeSelector(reflowing);
    m_openTime = QDateTime::currentDateTime();
    return true;
}

// Empties a widget from the inside out. The deletions are deferred to the event loop, which keeps
// the child list stable while the loop runs over it. The container itself goes too, so the caller
// has to drop its pointer.
void ReadWidget::emptyContainer(QWidget *container)
{
    if (!container)
        return;
    for (QObject *child : container->children())
    {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (auto *view = qobject_cast<MyWebView *>(widget))
        {
            // A web view is stopped and closed at once, so that it does not go on loading while
            // its deletion waits.
            view->stop();
            view->close();
        }
        else if (!widget->children().isEmpty())
        {
            // The nested container is also marked for deletion inside this call and again below;
            // Qt deletes it once.
            emptyContainer(widget);
        }
        widget->deleteLater();
    }
    container->deleteLater();
}

// Lets go of the book while the widget itself lives on. The page views are stopped first and a
// running search is waited for, since both may still read the book.
void ReadWidget::closeBook()
{
    emptyContainer(m_pageArea);
    emptyContainer(m_strip);
    emptyContainer(m_bookInfo);
    // The widgets are still alive until the event loop runs, so the pointers are cleared by hand;
    // eventFilter then no longer takes events for the page area.
    m_pageArea = nullptr;
    m_strip = nullptr;
    m_bookInfo = nullptr;
    m_columns->forgetPageArea();
    if (m_search)
        m_search->waitForSearch();
    m_book.reset();
    // After the book, which holds a pointer to the library. Setting it to null lets
    // on_savePic_slot see that there is none and keeps the destructor from deleting it twice.
    delete m_document;
    m_document = nullptr;
}

void ReadWidget::setBookName(const QString &name)
{
    m_title = name;
    m_titleLabel->setText(name);
    // The title becomes the id only when none was given; an id that exists is kept.
    if (m_bookId.isEmpty())
        m_bookId = name;
}

void ReadWidget::setAuthor(const QString &author)
{
    m_authorLabel->setText(author);
}

void ReadWidget::setPublisher(const QString &publisher)
{
    m_publisherLabel->setText(publisher);
}

void ReadWidget::setPaging(const BookPaging &paging)
{
    m_paging = paging;
    // The paging decides what reflows() answers, so the surface has to follow it.
    chooseSurface();
}

// Every book that is not laid out by the view is shown by the PDF area.
void ReadWidget::chooseSurface()
{
    // The assignment destroys the former surface, so no one may keep a pointer or reference to it
    // across setPaging.
    if (reflows())
        m_surface = std::make_unique<QvbfReadingSurface>(*this);
    else
        m_surface = std::make_unique<PdfReadingSurface>(*this);
}

const BookDocument *ReadWidget::book() const
{
    return m_surface->book();
}

QVBoxLayout *ReadWidget::pageLayout() const
{
    return m_columns->layout(0);
}

void ReadWidget::setReadProgress(int percent)
{
    // A negative value leaves the label and the bar as they were.
    if (percent < 0)
        return;
    m_percentLabel->setText(QStringLiteral("%1%").arg(percent));
    // The bar is also where the value is kept: readProgress reads it back from here.
    m_progress->setValue(percent);
}

int ReadWidget::readProgress() const
{
    return m_progress->value();
}

void ReadWidget::setUserId(const QString &userId)
{
    m_userId = userId;
    // The marks keep their own copy of the id and have to be told of each change.
    m_marks.setUserId(userId);
}

void ReadWidget::mousePressEvent(QMouseEvent *event)
{
    // The contents do not exist until openBook has made them, and the widget may get mouse events
    // before that.
    if (m_contents)
        m_contents->hidePanel();
    QWidget::mousePressEvent(event);
}

void ReadWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Maximising or restoring the window: open panels take the new height.
    relayoutPanels();
}

void ReadWidget::closeEvent(QCloseEvent *event)
{
    if (m_contents)
        m_contents->hidePanel();
    QWidget::closeEvent(event);
}

bool ReadWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The second test matters after closeBook, when m_pageArea is null.
    if (watched == m_pageArea && m_pageArea)
    {
        if (type == QEvent::Wheel)
        {
            on_wheelPage_slot(static_cast<QWheelEvent *>(event)->angleDelta().y());
            emit signal_closeAbout();
            // The wheel event ends here: it turns a page and is not handed on for scrolling.
            return true;
        }
        // A release closes what is open but is not used up; it goes on to the base class below.
        if (type == QEvent::MouseButtonRelease)
        {
            emit signal_closeAbout();
            emit signal_uncheckToolBar();
            hidePanels();
            // The pages are reloaded only if a search was being shown, so an ordinary click costs
            // no reload.
            if (isSearchMode())
            {
                m_search->setSearchMode(false);
                m_columns->loadPageView();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReadWidget::on_grapPic_slot()
{
    showToast(QStringLiteral("图片已复制"));
}

QString ReadWidget::askPictureFileName()
{
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    // The suggested name is the first 18 of the 32 hex digits of the hashed time in milliseconds,
    // so saving at another moment suggests another name.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(stamp.toLatin1(), QCryptographicHash::Md5).toHex().left(18));
    FilePrompt prompt;
    prompt.parent = m_mainWindow;
    prompt.kind = FilePrompt::Kind::SaveFile;
    prompt.caption = QStringLiteral("保存图片");
    prompt.filter = QStringLiteral("JPEG Image (*.jpg)");
    prompt.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" + name;
    QString chosen = ReaderPrompter::current().chooseFile(prompt);
    // An empty answer means that no file was chosen, and it is passed on as such.
    if (chosen.isEmpty())
        return QString();
    // "photo" becomes "photo.jpg", while "photo.JPG" stays as it is because case is ignored.
    if (!chosen.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".jpg");
    return chosen;
}

void ReadWidget::on_savePic_slot()
{
    const QString fileName = askPictureFileName();
    if (fileName.isEmpty() || !m_document)
        return;
    // The picture is named by the address on the clipboard; a negative index means that the text
    // there is no picture address.
    const int index = pagehtml::imageIndexOfAddress(QApplication::clipboard()->text());
    if (index < 0)
        return;
    const QByteArray bytes = m_document->imageData(index);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a return before
    // that leaves an existing file untouched. Empty picture data is caught before the file is
    // opened.
    QSaveFile file(fileName);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.commit();
}

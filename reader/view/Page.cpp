/*
 * Runs one page label, from attaching its content to answering the mouse. setPageInfo reads the
 * text with its character boxes and draws the picture. Press, move and release then turn pointer
 * positions into selected boxes, and signal_selectText hands the text out. applyMark consumes
 * those boxes to make a coloured mark or, when there are none, changes the mark under the last
 * mouse point. Mouse points are label pixels and boxes are page units; toPage and toView convert
 * between them at the current zoom.
 */
#include "reader/view/Page.h"

#include "reader/view/PageSelection.h"
#include "reader/view/PdfAreaGeometry.h"
#include "reader/view/PageTextCleanup.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

namespace
{

const QColor highlightColour(10, 89, 140, 100);
constexpr int kMarkButtonSide = 40;

// The bookmark button's left edge in a page of the given width: near the right edge, wholly inside.
int markButtonLeft(int pageWidth)
{
    // A page 600 pixels wide puts the 40 pixel button at 510 to 550, leaving 50 pixels to the
    // right edge.
    return pageWidth - 90;
}

} // namespace

Page::Page(QWidget *parent) : QLabel(parent)
{
    // Without tracking, moves arrive only while a button is held and the cursor could not change
    // over text. mouseMoveEvent therefore checks m_pressOnChar before it selects.
    setMouseTracking(true);
}

Page::~Page()
{
    m_page.reset();
    clearNotes();
    clear();
}

QString Page::damagedPageText()
{
    return QStringLiteral("当前页已损坏，无法正常显示！");
}

void Page::setHighlightVisible(bool visible)
{
    m_highlight = visible;
    update();
}

void Page::setMarked(bool marked)
{
    m_marked = marked;
    styleMarkButton();
}

void Page::setPageInfo(std::unique_ptr<BookPage> page, bool draw)
{
    m_page = std::move(page);
    if (!m_page)
    {
        setContentsMargins(0, 100, 0, 0);
        setStyleSheet(QStringLiteral("background:white;font:20pt 微软雅黑;"));
        setAlignment(Qt::AlignHCenter);
        setText(damagedPageText());
        return;
    }
    // The text outlives releasePage, so attaching the page again needs no second extraction. One
    // Page object must therefore stand for the same book page all its life, or text and picture
    // would disagree.
    if (m_pageText.isEmpty())
    {
        m_charBoxes.clear();
        m_pageText = m_page->extractText(m_charBoxes);
        // Gets text and boxes together, because addMark uses an index in the text as an index in
        // the boxes.
        cleanUpPageText(m_pageText, m_charBoxes);
    }
    if (draw)
        renderPixmap();
}

void Page::showImage(QImage image)
{
    // A picture already shown stays until releasePage clears it, so a new zoom reaches the picture
    // only after a release and a new drawing. An image that arrives after the release is dropped.
    if (!m_page || !pixmap(Qt::ReturnByValue).isNull())
        return;
    // A page the engine could not draw (damaged, beyond its limits or out of time) says so.
    if (image.isNull())
    {
        // Released first, so that no marks or icons remain on top of the message.
        releasePage();
        setPageInfo(nullptr);
        return;
    }
    setPixmap(QPixmap::fromImage(std::move(image)));
    resize(sizeHint());
}

void Page::renderPixmap()
{
    if (!m_page || !pixmap(Qt::ReturnByValue).isNull())
        return;
    QImage image;
    m_page->draw(image, m_zoom);
    showImage(std::move(image));
}

// Text, character boxes and search hits survive; the marks do not and have to be added again when
// the page returns.
void Page::releasePage()
{
    m_page.reset();
    clearNotes();
    clear();
}

void Page::setSearchHighlights(const QList<QRectF> &boxes)
{
    if (!boxes.isEmpty())
    {
        m_searchBoxes = boxes;
    }
    else
    {
        m_selectionBoxes.clear();
        m_pressPoint = m_lastMousePoint;
    }
    update();
}

QPointF Page::toPage(const QPointF &viewPoint) const
{
    if (m_page)
        return m_page->toPagePoint(viewPoint, m_zoom, m_zoom, 0);
    // Without content the zoom alone converts: at 2.0 the point 300, 80 becomes 150, 40. A zoom of
    // 0 returns the point unchanged instead of dividing.
    return m_zoom != 0 ? viewPoint / m_zoom : viewPoint;
}

QPointF Page::toView(const QPointF &pagePoint) const
{
    if (m_page)
        return m_page->toViewPoint(pagePoint, m_zoom, m_zoom, 0);
    return pagePoint * m_zoom;
}

QRectF Page::toView(const QRectF &pageRect) const
{
    if (m_page)
        return m_page->toViewRect(pageRect, m_zoom, m_zoom, 0);
    return QRectF(pageRect.topLeft() * m_zoom, pageRect.size() * m_zoom);
}

void Page::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    // Search boxes alone stay unseen until m_highlight is set, for example through
    // setHighlightVisible(true). Marks are painted regardless.
    if (m_highlight)
    {
        for (const QRectF &box : m_selectionBoxes)
            painter.fillRect(toView(box), highlightColour);
        for (const QRectF &box : m_searchBoxes)
            painter.fillRect(toView(box), highlightColour);
    }
    for (const PageMark &mark : m_marks)
    {
        QColor colour(mark.colour);
        colour.setAlpha(150);
        for (const QRectF &box : mark.boxes)
            painter.fillRect(toView(box), colour);
    }
}

void Page::mousePressEvent(QMouseEvent *event)
{
    m_highlight = false;
    m_selectionBoxes.clear();
    m_searchBoxes.clear();
    m_pressPoint = event->pos();
    // Only a press on a character arms the selection. The character's box is kept for its height,
    // which selectBetween needs.
    if (m_page)
        m_pressOnChar = m_page->charAt(toPage(event->pos()), m_pressedCharBox);
    QLabel::mousePressEvent(event);
}

void Page::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    if (!m_page || !isVisible())
        return;
    QRectF box;
    // Off the characters the selection stays as it last was, so a drag across a gap does not lose
    // it.
    if (!m_page->charAt(toPage(event->pos()), box))
    {
        setCursor(Qt::ArrowCursor);
        return;
    }
    setCursor(Qt::IBeamCursor);
    if (!m_pressOnChar)
        return;
    m_highlight = true;
    m_lastMousePoint = event->pos();
    m_selectionBoxes.clear();
    selectBetween(m_pressPoint, event->pos());
    update();
}

void Page::selectBetween(const QPoint &press, const QPoint &mouse)
{
    // The pressed character's height in the same pixels as the two points.
    const int height = int(toView(m_pressedCharBox).height());
    // Allows dragging in either direction: when the mouse counts as the start, the two points
    // change places.
    if (selectionStartsAtMouse(press, mouse, height))
        selectRange(mouse, press, true, true);
    else
        selectRange(press, mouse, true, true);
}

// Expects label pixels and converts them itself, so addMark turns its page points into pixels
// before calling.
void Page::selectRange(const QPointF &start, const QPointF &end, bool insideMatching, bool record)
{
    selectTextRange(m_pageText, m_charBoxes, toPage(start), toPage(end), insideMatching, record, m_selectionBoxes,
                    m_selectedText);
}

void Page::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    m_pressOnChar = false;
    if (!m_page)
        return;
    const QPoint point = event->pos();
    // noteAt reads m_lastMousePoint, so the point must be stored before the calls below.
    m_lastMousePoint = point;
    // Press and release on the same pixel are a click. It sends an empty text, with the real point
    // when a mark was hit and with -1, -1 when not.
    if (point == m_pressPoint)
    {
        m_selectedText.clear();
        if (noteAt() >= 0)
        {
            emit signal_selectText(QString(), point, false);
            // Handled here: the reading area closes its panels on a release, and with them the bubble just opened.
            event->accept();
        }
        else
        {
            emit signal_selectText(QString(), QPoint(-1, -1), false);
        }
        return;
    }
    setUpdatesEnabled(true);
    repaint();
    if (m_selectedText.isEmpty())
    {
        m_highlight = false;
        m_selectionBoxes.clear();
        repaint();
        return;
    }
    for (const PageMark &mark : m_marks)
    {
        // Selecting again what a mark holds, or part of it with the release on a mark, empties the
        // boxes. applyMark then looks for an existing mark instead of adding one.
        if (mark.content == m_selectedText || (mark.content.contains(m_selectedText) && noteAt() >= 0))
            m_selectionBoxes.clear();
    }
    QString text = m_selectedText;
    // A leading line break travels as the third argument: a break followed by abc is sent as abc
    // with true.
    if (text.startsWith(QLatin1Char('\n')))
    {
        text.remove(0, 1);
        emit signal_selectText(text, point, true);
    }
    else
    {
        emit signal_selectText(text, point, false);
    }
    event->accept();
}

// The first mark in list order wins where marks overlap. A hit also copies the mark into
// m_currentMark for removeCurrentNote; a miss leaves the earlier copy in place.
int Page::noteAt()
{
    const QPointF point = toPage(m_lastMousePoint);
    for (int i = 0; i < m_marks.size(); ++i)
    {
        for (const QRectF &box : m_marks.at(i).boxes)
        {
            if (box.contains(point))
            {
                m_currentMark = m_marks.at(i);
                return i;
            }
        }
    }
    return -1;
}

QRectF Page::marksBounds(const PageMark &mark) const
{
    if (mark.boxes.isEmpty())
        return QRectF();
    // Runs from the first box's top left to the last box's bottom right, which is not the union of
    // the boxes.
    return QRectF(mark.boxes.first().topLeft(), mark.boxes.last().bottomRight());
}

QRectF Page::applyMark(const QString &colour, const QString &content, const QString &note, bool &changedExisting)
{
    // Without a selection an existing mark changes. A given note is set and the colour stays; an
    // empty note changes only the colour. The mark returns to its old index, which keeps the order
    // noteAt searches in.
    if (m_selectionBoxes.isEmpty())
    {
        changedExisting = true;
        const int index = noteAt();
        if (index < 0)
            return QRectF();
        PageMark mark = m_marks.takeAt(index);
        if (note.isEmpty())
            mark.colour = colour;
        setNoteIcon(mark, note, colour);
        m_marks.insert(index, mark);
        update();
        return marksBounds(mark);
    }
    changedExisting = false;
    PageMark mark;
    mark.colour = colour;
    mark.content = content;
    mark.boxes = m_selectionBoxes;
    m_selectionBoxes.clear();
    for (const PageMark &other : m_marks)
    {
        if (other.colour != colour)
            continue;
        // Equal boxes in a mark of the same colour would be painted twice and look darker. With A,
        // B and C selected and B already marked, the new mark holds A and C; if none is left, no
        // mark is added.
        mark.boxes.erase(std::remove_if(mark.boxes.begin(), mark.boxes.end(),
                                        [&](const QRectF &box) { return other.boxes.contains(box); }),
                         mark.boxes.end());
    }
    QRectF bounds;
    if (!mark.boxes.isEmpty())
    {
        setNoteIcon(mark, note, colour);
        m_marks.append(mark);
        bounds = marksBounds(mark);
    }
    update();
    return bounds;
}

void Page::setNoteIcon(PageMark &mark, const QString &note, const QString &colour)
{
    if (note.isEmpty())
        return;
    mark.note = note;
    // A mark has one icon at most: editing its note replaces the text and keeps the icon.
    if (mark.icon || mark.boxes.isEmpty())
        return;
    auto *icon = new QLabel(this);
    icon->setFixedSize(13, 13);
    // Icons exist for the palette's colours; a colour from elsewhere (another device, the service) gets the
    // plain note icon rather than an empty square.
    QString picture = QStringLiteral(":/read/Resources/read/note_%1.png").arg(QString(colour).remove('#').toUpper());
    // The colour #a1b2c3 leads to note_A1B2C3.png.
    if (!QFile::exists(picture))
        picture = QStringLiteral(":/read/Resources/read/note.png");
    icon->setStyleSheet(QStringLiteral("border-image:url(%1)").arg(picture));
    // The position is worked out once, at the present zoom. Painted boxes follow a later zoom, the
    // icon does not, so marks must then be cleared and added again.
    const QPointF corner = toView(mark.boxes.last().topRight());
    icon->move(int(corner.x()) - 4, int(corner.y()) - 11);
    // A child created after its parent became visible stays hidden until shown explicitly.
    icon->show();
    mark.icon = icon;
}

QRectF Page::addMark(const QString &colour, const QPointF &start, const QPointF &end, const QString &note,
                     const QString &content)
{
    if (m_charBoxes.isEmpty())
        return QRectF();
    QPointF from = start, to = end;
    if (from.isNull() || to.isNull())
    {
        const QString firstLine = content.section(QLatin1Char('\n'), 0, 0);
        const qsizetype first = m_pageText.indexOf(firstLine);
        if (first < 0 || first >= m_charBoxes.size())
            return QRectF();
        from = m_charBoxes.at(first).topLeft();
        const QString lastLine = content.section(QLatin1Char('\n'), -1);
        // A last line of 3 characters found at 40 ends at 40 + 3 - 1 = 42. An empty last line
        // gives -1 and no mark. Repeated lines resolve to their first occurrence on the page.
        const qsizetype last = m_pageText.indexOf(lastLine) + lastLine.size() - 1;
        if (m_pageText.indexOf(lastLine) < 0 || last < 0 || last >= m_charBoxes.size())
            return QRectF();
        to = m_charBoxes.at(last).bottomRight();
    }
    // Loads the stored range as if it had just been selected; applyMark then consumes it.
    selectRange(toView(from), toView(to), false, true);
    bool changedExisting = false;
    return applyMark(colour, content, note, changedExisting);
}

bool Page::noteTextAt(QString &note)
{
    const int index = noteAt();
    if (index < 0 || m_marks.at(index).note.isEmpty())
        return false;
    note = m_marks.at(index).note;
    return true;
}

QString Page::removeCurrentNote()
{
    for (int i = 0; i < m_marks.size(); ++i)
    {
        const PageMark &mark = m_marks.at(i);
        // m_currentMark is a copy without an index, so the mark is found again by boxes and
        // colour; noteAt must have hit it before. If nothing matches, nothing is removed and the
        // copy's content is returned.
        if (mark.boxes == m_currentMark.boxes && mark.colour == m_currentMark.colour)
        {
            // Copied before removeAt, after which the reference into the list is no longer valid.
            const QString content = mark.content;
            if (mark.icon)
            {
                // Gone from sight at once; the widget itself goes once control is back in the event loop.
                mark.icon->hide();
                mark.icon->deleteLater();
            }
            m_marks.removeAt(i);
            update();
            return content;
        }
    }
    return m_currentMark.content;
}

// The icons are child widgets, so emptying the list alone would leave them on the page.
void Page::clearNotes()
{
    for (const PageMark &mark : m_marks)
        if (mark.icon)
        {
            mark.icon->hide();
            mark.icon->deleteLater();
        }
    m_marks.clear();
    m_selectionBoxes.clear();
}

bool Page::event(QEvent *event)
{
    switch (event->type())
    {
    case QEvent::Enter:
    case QEvent::Wheel:
        if (m_page)
            placeMarkButton(event);
        break;
    case QEvent::Leave:
        removeMarkButton();
        break;
    case QEvent::Resize:
        // A page resized under the pointer (double pages, a new zoom) keeps its button inside it.
        if (m_markButton)
            m_markButton->move(markButtonLeft(width()), m_markButton->y());
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void Page::placeMarkButton(QEvent *event)
{
    const int x = this->x() + markButtonLeft(width());
    int y = this->y() + 40;
    // Positions here are in the parent's coordinates. With the page at 1000 and the visible top at
    // 1200, entering gives 1240, a wheel turn down 1300 and one up 1180: 240, 300 and 180 inside
    // the page.
    if (m_visibleTop >= this->y())
    {
        y = m_visibleTop + 40;
        if (event->type() == QEvent::Wheel)
            y = static_cast<QWheelEvent *>(event)->angleDelta().y() <= 0 ? m_visibleTop + 100 : m_visibleTop - 20;
    }
    QPoint local = parentWidget() ? mapFromParent(QPoint(x, y)) : QPoint(x, y);
    // Above the page or within 5 pixels of 40 the button snaps to 40; from 0 to 34 it is removed.
    if (local.y() < 0 || std::abs(local.y() - 40) <= 5)
        local.setY(40);
    else if (local.y() < 40)
    {
        removeMarkButton();
        return;
    }
    // At least 100 pixels must remain below, so a page 800 high allows 700 at most. Away from the
    // fitted zoom no button is shown.
    if (height() - local.y() >= 100 && m_zoom == m_fitZoom)
        showMarkButton(pdfarea::placeClearOfText(local, kMarkButtonSide, size(), textBoxesInView()));
    else
        removeMarkButton();
}

QList<QRect> Page::textBoxesInView() const
{
    QList<QRect> boxes;
    boxes.reserve(m_charBoxes.size());
    // toAlignedRect rounds outwards, so the whole character stays covered.
    for (const QRectF &box : m_charBoxes)
        if (!box.isEmpty())
            boxes.append(toView(box).toAlignedRect());
    return boxes;
}

void Page::showMarkButton(const QPoint &point)
{
    if (!m_markButton)
    {
        // Sent before the new button exists, so a directly connected listener that removes buttons
        // cannot hit this one.
        emit signal_destoryButton(this);
        m_markButton = new QToolButton(this);
        m_markButton->setCursor(Qt::PointingHandCursor);
        // The style's 20 pixel radius is half this side; change them together to keep a disc.
        m_markButton->setFixedSize(kMarkButtonSide, kMarkButtonSide);
        connect(m_markButton, &QToolButton::clicked, this, &Page::on_markClicked_slot);
        styleMarkButton();
    }
    m_markButton->move(point);
    m_markButton->show();
}

void Page::styleMarkButton()
{
    if (!m_markButton)
        return;
    // A dark disc with a light rim: the light bookmark picture stands out on every theme's paper.
    m_markButton->setStyleSheet(QStringLiteral("border-radius:20px;background:rgba(32,34,38,170);"
                                               "border:1px solid rgba(255,255,255,150);image:url(:/read/"
                                               "Resources/read/%1.png);")
                                    .arg(m_marked ? QStringLiteral("marked") : QStringLiteral("addmark")));
}

void Page::removeMarkButton()
{
    if (!m_markButton)
        return;
    // The pointer is cleared at once, so showMarkButton can build a new button while the old one
    // still awaits deletion.
    m_markButton->deleteLater();
    m_markButton = nullptr;
}

void Page::on_markClicked_slot()
{
    m_marked = !m_marked;
    // Underscores go after the cut to 100 characters, so the text can be shorter. Styling follows
    // the signal, so a setMarked call from a directly connected listener still shows.
    emit signal_marked(m_marked, m_pageText.left(100).remove(QLatin1Char('_')));
    styleMarkButton();
}

void Page::contextMenuEvent(QContextMenuEvent *event)
{
    // Kept in a member because the menu's slots take no argument; pickImage reads it.
    m_imageIndex = m_page ? m_page->imageAt(toPage(event->pos())) : -1;
    if (!m_page || m_imageIndex == -1)
        return;
    QMenu menu(this);
    QFile style(QStringLiteral(":/qss/menu.qss"));
    if (style.open(QIODevice::ReadOnly))
        menu.setStyleSheet(QString::fromUtf8(style.readAll()));
    menu.addAction(QStringLiteral("复制图片"), this, &Page::on_grapPic_slot);
    menu.addAction(QStringLiteral("图片另存为"), this, &Page::on_savePic_slot);
    // exec runs its own event loop, in which the page can be released; pickImage therefore checks
    // m_page again.
    menu.exec(event->globalPos());
}

void Page::pickImage(bool save)
{
    if (!m_page)
        return;
    QPixmap picture;
    if (!m_page->renderImage(m_imageIndex, picture))
        return;
    // When the engine reports success but delivers no picture, the picture of the whole page is
    // used.
    if (picture.isNull())
        picture = pixmap(Qt::ReturnByValue);
    if (picture.isNull())
        return;
    if (save)
        emit signal_savePic(picture);
    else
        emit signal_grapPic(picture);
}

void Page::on_grapPic_slot()
{
    pickImage(false);
}

void Page::on_savePic_slot()
{
    pickImage(true);
}

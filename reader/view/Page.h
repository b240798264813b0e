#pragma once

// The label that shows one page of a book with fixed pages: the rendered page as its pixmap, and on top
// of it the text selection, search hits and the reader's underlines and notes. It lets the reader select
// text with the mouse, copy or save a picture, and set a bookmark through a round button in its upper
// right corner. Boxes are kept in page space and drawn at the zoom factor.

#include "reader/engine/BookPage.h"
#include "reader/view/PageMark.h"

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <memory>

class QToolButton;

class Page : public QLabel
{
    Q_OBJECT

public:
    explicit Page(QWidget *parent = nullptr);
    ~Page() override;

    void setScale(float zoom) { m_zoom = zoom; }
    float scale() const { return m_zoom; }
    void setFitScale(float zoom) { m_fitZoom = zoom; }
    float fitScale() const { return m_fitZoom; }
    void setVisibleTop(int y) { m_visibleTop = y; }
    void setHighlightVisible(bool visible);
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    BookPage *pageInfo() const { return m_page.get(); }
    // Whether the page's picture is shown.
    bool hasContent() const { return !pixmap(Qt::ReturnByValue).isNull(); }

    // Attaches the page's content and renders it; null shows the damaged-page text. Without draw the
    // picture comes later, through showImage.
    void setPageInfo(std::unique_ptr<BookPage> page, bool draw = true);
    void renderPixmap();
    // Shows a picture of the page drawn elsewhere; a null image releases the page as a failed drawing does.
    void showImage(QImage image);
    void releasePage();

    void setSearchHighlights(const QList<QRectF> &boxes);
    // Draws a stored underline or note between two page points (both derived from the content when either
    // is 0, 0); the bounds of the mark, or a zero rectangle.
    QRectF addMark(const QString &colour, const QPointF &start, const QPointF &end, const QString &note,
                   const QString &content);
    // Turns the selection into a mark or changes the mark under the mouse (changedExisting tells which).
    QRectF applyMark(const QString &colour, const QString &content, const QString &note, bool &changedExisting);
    bool noteTextAt(QString &note);
    QString removeCurrentNote();
    void clearNotes();
    void removeMarkButton();

    const QString &pageText() const { return m_pageText; }
    const QList<QRectF> &charBoxes() const { return m_charBoxes; }
    const QList<QRectF> &selectionBoxes() const { return m_selectionBoxes; }
    const QList<QRectF> &searchBoxes() const { return m_searchBoxes; }
    // A page-space rectangle in label pixels at the current zoom.
    QRectF viewRect(const QRectF &pageRect) const { return toView(pageRect); }
    const QString &selectedText() const { return m_selectedText; }
    const QList<PageMark> &marks() const { return m_marks; }
    QToolButton *markButton() const { return m_markButton; }

    static QString damagedPageText();

signals:
    void signal_selectText(QString text, QPoint point, bool atLineStart);
    void signal_grapPic(QPixmap pixmap);
    void signal_savePic(QPixmap pixmap);
    void signal_marked(bool marked, QString text);
    void signal_destoryButton(Page *page);

public slots:
    void on_grapPic_slot();
    void on_savePic_slot();
    void on_markClicked_slot();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointF toPage(const QPointF &viewPoint) const;
    QPointF toView(const QPointF &pagePoint) const;
    QRectF toView(const QRectF &pageRect) const;
    void selectBetween(const QPoint &press, const QPoint &mouse);
    void selectRange(const QPointF &start, const QPointF &end, bool insideMatching, bool record);
    int noteAt();
    void setNoteIcon(PageMark &mark, const QString &note, const QString &colour);
    QRectF marksBounds(const PageMark &mark) const;
    void showMarkButton(const QPoint &point);
    void styleMarkButton();
    void placeMarkButton(QEvent *event);
    // The character boxes in label pixels, for keeping the bookmark button off the text.
    QList<QRect> textBoxesInView() const;
    void pickImage(bool save);

    float m_zoom = 1.0f;
    float m_fitZoom = 1.0f;
    QPoint m_pressPoint;
    QRectF m_pressedCharBox;
    QPoint m_lastMousePoint;
    bool m_highlight = false;
    std::unique_ptr<BookPage> m_page;
    QList<QRectF> m_selectionBoxes;
    QList<QRectF> m_searchBoxes;
    QString m_selectedText;
    int m_imageIndex = -1;
    bool m_pressOnChar = false;
    QString m_pageText;
    QList<QRectF> m_charBoxes;
    QList<PageMark> m_marks;
    PageMark m_currentMark;
    bool m_marked = false;
    QToolButton *m_markButton = nullptr;
    int m_visibleTop = 0;
};

#pragma once

// The reading surface of a reflowing (QVBF) book: the view's own page columns (ReflowPageColumns),
// laid out for the view's size, with underlines, notes and bookmarks drawn into the pages through the
// page script.

#include "reader/view/ReadingSurface.h"

class MyWebView;

class QvbfReadingSurface : public ReadingSurface
{
public:
    using ReadingSurface::ReadingSurface;

    const BookDocument *book() const override;

    void select(const QString &text, QPoint point, bool paragraphStart, QObject *page) override;
    std::optional<QString> copiedText(const QString &selected, bool paragraphStart) const override;
    void underlineSelection() override;
    void colourSelection(const QString &colour, const QString &note) override;
    QPoint bubbleOrigin() const override;
    bool knowsBubbleNote() const override;
    void submitNote(const QString &text) override;
    void deleteBubbleNote() override;

    void goToRecord(bool bookmarks, const QString &key) override;
    void deleteBookmark(const QDomNamedNodeMap &record) override;
    bool removeNoteRecord(const QDomNamedNodeMap &record) override;
    void redrawMarks() override;
    void reloadPages() override;
    void offerLastPosition(bool marksChanged) override;

    void turnPage(PageCommand command) override;
    void wheel(int delta) override;
    void goToContentsEntry(const Contents::CONTENTS &entry) override;
    void goToSearchResult() override;
    void markCatalogPlace(class Catalog &catalog) const override;
    void searchStarted() override {}
    void searchFoundNothing() override;

    QPoint fontSelectorShift() const override { return {0, -7}; }
    void changeTextSize(int index) override;
    bool applyPageMode(bool doublePage) override;
    bool hidesSideBarInDoublePage() const override { return false; }
    void showSideBar() override;

private:
    // A selection (or a click: empty text) at a point of a page view, in its pixels.
    void selectOnPage(int x, int y, const QString &text, MyWebView *view);
    bool addUnderline(MyWebView *view, const QString &note, const QString &color, bool useGivenColor);
    bool removeNoteAt(const QString &key);
    // The text of an underline from the book (with its word gaps), or the page's selection.
    QString underlinedText(int startParagraph, int startCharacter, int endParagraph, int endCharacter) const;
    // The underline under the point: opens the bubble over it, or with apply gives it the note text.
    // Returns the underline's key ("" when there is none).
    QString hitNote(int x, int y, MyWebView *view, const QString &noteText, bool apply);
    // Whether the position read elsewhere lies on the shown page already.
    bool showsServerPosition(int paragraph, int character) const;
};

#pragma once

// The reading surface of a paged (PDF) book: the PDF area shows the pages and finds, draws and removes
// the marks itself, so this surface passes the view's actions on to it (PdfMarkHost) or asks the main
// window by the view's signals.

#include "reader/view/ReadingSurface.h"

class PdfReadingSurface : public ReadingSurface
{
public:
    using ReadingSurface::ReadingSurface;

    const BookDocument *book() const override;

    void select(const QString &text, QPoint point, bool paragraphStart, QObject *page) override;
    std::optional<QString> copiedText(const QString &selected, bool paragraphStart) const override;
    void underlineSelection() override;
    void colourSelection(const QString &colour, const QString &note) override;
    QPoint bubbleOrigin() const override;
    bool knowsBubbleNote() const override { return true; }
    void submitNote(const QString &text) override;
    void deleteBubbleNote() override;

    void goToRecord(bool bookmarks, const QString &key) override;
    void deleteBookmark(const QDomNamedNodeMap &record) override;
    bool removeNoteRecord(const QDomNamedNodeMap &record) override;
    void redrawMarks() override;
    void reloadPages() override {}
    void offerLastPosition(bool marksChanged) override;

    void turnPage(PageCommand command) override;
    void wheel(int) override {}
    void goToContentsEntry(const Contents::CONTENTS &entry) override;
    void goToSearchResult() override;
    void markCatalogPlace(class Catalog &catalog) const override;
    void searchStarted() override;
    void searchFoundNothing() override;

    QPoint fontSelectorShift() const override { return {4, -1}; }
    void changeTextSize(int index) override;
    bool applyPageMode(bool) override { return false; }
    bool hidesSideBarInDoublePage() const override { return true; }
    void showSideBar() override;

private:
    // Removes the note under the selected page's pointer from the page and from the book's notes.
    void deleteSelectedNote();
};

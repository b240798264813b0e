#pragma once

#include "reader/data/BookMark.h"
#include "reader/data/MarkRecord.h"

#include <QStringList>

#include <functional>

// The bookmarks, underlines and notes of the open book and the current user, kept in the bookmark and
// note documents. It writes each kind of record, lists them in reading order and answers the PDF page
// questions; the reading view holds one and hands its marks to it.
//
// Positions: a QVBF book's are "paragraph_character"; a PDF book's are page numbers, and a PDF note's
// END is the JSON text of its coordinate map ("top", "left", "bottom", "right").
class ReadingMarks
{
public:
    // What a bookmark's text is taken from: the page shown, the first paragraph of the book's last
    // page, and the text of a paragraph ("" past the end of the book).
    struct BookmarkPage
    {
        int pageIndex = 0;
        int lastPageParagraph = -1;
        std::function<QString(int)> paragraphText;
    };

    static constexpr int kExcerptLength = 100;

    ReadingMarks();

    // Gives the documents their files and loads them.
    void open(const QString &bookmarkFile, const QString &noteFile);
    void setBookId(const QString &bookId) { m_bookId = bookId; }
    QString bookId() const { return m_bookId; }
    void setUserId(const QString &userId) { m_userId = userId; }
    QString userId() const { return m_userId; }
    // Whether positions are page numbers (a PDF book) rather than paragraph and character.
    void setPdfBook(bool pdfBook) { m_pdfBook = pdfBook; }
    bool isPdfBook() const { return m_pdfBook; }
    // Where an underline without content of its own takes its text: the view's current selection.
    void setSelectionSource(std::function<QString()> selection) { m_selection = std::move(selection); }

    BookMark &bookmarkDocument() { return m_bookmarks; }
    BookMark &noteDocument() { return m_notes; }

    // The writers return 0, or -1 when the document could not be saved (it stays in memory).
    int addBookmark(int paragraph, int character, const BookmarkPage &page);
    // Adds the bookmark of a PDF page, or removes it; the RUID of a removed bookmark is returned so that
    // the service's copy can be deleted too.
    QString setPdfBookmark(bool add, int page, const QString &content, int *result = nullptr);
    int addNote(int startParagraph, int startCharacter, int endParagraph, int endCharacter, const QString &note,
                const QString &color, const QString &content);
    int writeBooknote(const QString &start, const QString &end, const QString &note, const QString &color,
                      const QString &content);
    int addPdfNote(int page, QVariantMap rect, const QString &note, const QString &color, const QString &content);
    int setPdfNoteColor(int page, QVariantMap rect, const QString &color);
    int setPdfNoteText(int page, QVariantMap rect);
    int addServerRecord(const MarkRecord &record, BookMark *document);
    // A service record as the documents keep it, agreeing with the service as of its CREATE_TIME.
    static QDomNamedNodeMap serverRecordMap(const MarkRecord &record);
    // Removes every note and bookmark of the books for the current user.
    void removeBookRecords(const QStringList &bookIds);

    // The records of the book and user as the file holds them now, in reading order.
    QList<QDomNamedNodeMap> readRecords(bool bookmarks) const;
    bool recordLessThan(const QString &key, const QDomNamedNodeMap &first, const QDomNamedNodeMap &second) const;
    // Splits a "paragraph_character" attribute; a missing part reads as 0.
    static void parsePosition(const QDomNamedNodeMap &record, int *paragraph, int *character, const QString &key);
    QList<PdfNoteItem> pdfNotesOfPage(int page) const;
    bool isPdfPageMarked(int page) const;

    // The text of a bookmark at (paragraph, character): "封底" on the book's last page, "封面" at the
    // very start, otherwise up to 100 characters of text from there on.
    static QString bookmarkContent(int paragraph, int character, const BookmarkPage &page);
    // The text of a book from (paragraph, character) to before (end paragraph, end character), paragraphs
    // joined without separator as the bookmark excerpt joins them.
    static QString rangeText(int startParagraph, int startCharacter, int endParagraph, int endCharacter,
                             const std::function<QString(int)> &paragraphText);
    // The form of a note record that the page script's highlight call takes.
    static QVariantMap pageScriptForm(const QDomNamedNodeMap &record, int startParagraph, int startCharacter,
                                      int endParagraph, int endCharacter, const QString &fontType);

private:
    int saveAndReload(BookMark &document);

    BookMark m_bookmarks;
    BookMark m_notes;
    QString m_bookId;
    QString m_userId;
    bool m_pdfBook = false;
    std::function<QString()> m_selection;
};

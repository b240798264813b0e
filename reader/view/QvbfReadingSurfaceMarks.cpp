// The reflowing surface's selection and its underlines and notes: what the page script reports under the
// pointer becomes an underline, a note or the bubble over one, and the note records follow.

#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageNoteRecords.h"
#include "reader/view/PageScript.h"
#include "reader/view/QvbfReadingSurface.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBubble.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReflowPageColumns.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QWebFrame>

using namespace pagenotes;

// Sorts a report from the page into three cases: a click, which looks for an underline under the
// point; a selection during a search, which just ends the search; and a new selection, which opens
// the bubble and leaves its text for addUnderline.
void QvbfReadingSurface::selectOnPage(int x, int y, const QString &text, MyWebView *view)
{
    ReadWidget &reader = m_view;
    // A null view keeps the page view that was active before.
    if (view)
        reader.columns().setActivePageView(view);
    // Stored as reported, before the limiting below, since hitNote compares it with rectangles in
    // the page's own pixels.
    reader.readingBubble()->m_selectionPoint = QPoint(x, y);
    // The same text reported twice in a row counts as a click. Clearing the memory lets a third
    // report of that text open the bubble again.
    if (text.isEmpty() || text == reader.readingBubble()->m_lastSelection)
    {
        reader.readingBubble()->m_lastSelection.clear();
        hitNote(x, y, reader.columns().activePageView(), QString(), false);
        return;
    }
    // The selection is used up by leaving search mode. m_lastSelection stays as it was, so
    // selecting the same text again then works as a new selection.
    if (reader.isSearchMode())
    {
        reader.search()->setSearchMode(false);
        reader.messageBox(QMessageBox::Information, QStringLiteral("提示"),
                          QStringLiteral("当前在搜索状态下，点击确定，取消搜索状态。"));
        reader.columns().loadPageView();
        return;
    }
    reader.readingBubble()->m_lastSelection = text;
    reader.bubble()->setUnderlined(false);
    if (reader.columns().activePageView())
    {
        // A drag can end outside the page: with a view 400 wide, an x of 460 becomes 400, which
        // keeps the bubble at the page.
        x = qMin(x, reader.columns().activePageView()->width());
        y = qMin(y, reader.columns().activePageView()->height());
    }
    const QPoint point(x, y);
    // The arrow is chosen from the point in page pixels, while place needs the point mapped to the
    // page area. The arrow comes first, as both the bubble's look and its place depend on it.
    const int arrow = reader.readingBubble()->arrowFor(point, 0);
    reader.bubble()->setMode(0, arrow);
    const QPoint mapped = reader.readingBubble()->mapToPageArea(point);
    reader.readingBubble()->place(arrow, mapped.x(), mapped.y(), 317, 111, 28, 15);
    reader.bubble()->show();
    reader.bubble()->raise();
    // Text kept here tells addUnderline that a new underline is wanted; without it the call
    // changes the colour of an existing one.
    reader.readingBubble()->m_selectedText = text;
}

bool QvbfReadingSurface::addUnderline(MyWebView *view, const QString &note, const QString &color, bool useGivenColor)
{
    ReadWidget &reader = m_view;
    QVariantMap range =
        parseJson(evaluate(view, pagescript::call(QStringLiteral("book.addLine"), {QString(), QStringLiteral("o")}))
                      .toString())
            .toMap();
    // An empty or unreadable answer from the page gives an empty map. Nothing has been stored at
    // this point, so the caller can take false as no change.
    if (range.isEmpty())
        return false;
    // Paragraph 12 and character 5 give the key "12_5". It serves as the RUID handed to the page
    // and finds the record again when its colour changes.
    const QString key = range.value(QStringLiteral("StartParam")).toString() + QLatin1Char('_') +
                        range.value(QStringLiteral("StartCharIndex")).toString();
    // The remembered colour wins when there is one and the caller does not insist on its own.
    const QString colour =
        (reader.readingBubble()->m_noteColor.isEmpty() || useGivenColor) ? color : reader.readingBubble()->m_noteColor;
    BookMark &notes = reader.marks().noteDocument();
    // With selected text a new record is made; without it the record at the key just gets the new
    // colour.
    if (!reader.readingBubble()->m_selectedText.isEmpty())
    {
        range.insert(QStringLiteral("RUID"), key);
        range.insert(QStringLiteral("CreateTime"), QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"));
        range.insert(QStringLiteral("Color"), colour);
        range.insert(QStringLiteral("Text"), reader.readingBubble()->m_selectedText);
        range.insert(QStringLiteral("Note"), note);
        range.insert(QStringLiteral("FontType"), reader.fontClass());
        // The page gets the complete description, with key, colour and note, and draws the
        // underline from it.
        evaluate(view, pagescript::call(QStringLiteral("highlight"), {range}));
        const int startParagraph = range.value(QStringLiteral("StartParam")).toInt();
        const int startCharacter = range.value(QStringLiteral("StartCharIndex")).toInt();
        // Underlining from the same start again replaces the earlier underline.
        notes.removeRecordAt(reader.bookId(), reader.userId(), startParagraph, startCharacter, kStart, -1);
        const int endParagraph = range.value(QStringLiteral("EndParam")).toInt();
        const int endCharacter = range.value(QStringLiteral("EndCharIndex")).toInt();
        // The stored note stays empty outside a submission, even if the caller passed one.
        const QString noteText = reader.readingBubble()->m_submittingNote ? note : QString();
        // Runs after the removal above, or two records would share one start. A result other than
        // 0 for an underline with a note makes the bubble keep that note under the key.
        if (reader.marks().addNote(startParagraph, startCharacter, endParagraph, endCharacter, noteText, colour,
                                   underlinedText(startParagraph, startCharacter, endParagraph, endCharacter)) != 0 &&
            !noteText.isEmpty())
            reader.readingBubble()->keepNoteUntilSaved(key);
        // Emptied only now, because underlinedText reads it for the record. Until the next
        // selection, a further addUnderline call changes the colour instead.
        reader.readingBubble()->m_selectedText.clear();
    }
    else
    {
        notes.updateRecordAt(reader.bookId(), reader.userId(), key, colour, kColor, true);
        notes.save();
    }
    return true;
}

// The page lays a Latin word gap out as an empty cell, so the page's selection has no spaces between
// words: the underlined text is taken from the book, as long as it is the text the page selected.
QString QvbfReadingSurface::underlinedText(int startParagraph, int startCharacter, int endParagraph,
                                           int endCharacter) const
{
    const QString selected = m_view.readingBubble()->m_selectedText;
    EbookLibrary *book = m_view.document();
    // Without the engine's library there is no book text to compare with, so the page's selection
    // has to do.
    if (!book)
        return selected;
    const QString text = ReadingMarks::rangeText(startParagraph, startCharacter, endParagraph, endCharacter,
                                                 [book](int paragraph) { return book->paragraphText(paragraph); });
    const auto letters = [](QString value) { return value.remove(QRegularExpression(QStringLiteral("\\s"))); };
    // Both texts are compared without white space. The book's "ab cd" matches the page's "abcd"
    // and is returned with its gap; if any other character differs, the page's selection is
    // returned.
    return letters(text) == letters(selected) ? text : selected;
}

bool QvbfReadingSurface::removeNoteAt(const QString &key)
{
    ReadWidget &reader = m_view;
    const QStringList parts = key.split(QLatin1Char('_'));
    // The key must be "paragraph_character"; anything else is refused before the document is
    // touched.
    if (parts.size() != 2)
        return false;
    BookMark &notes = reader.marks().noteDocument();
    const QString ruid =
        notes.removeRecordAt(reader.bookId(), reader.userId(), parts[0].toInt(), parts[1].toInt(), kStart, -1);
    // removeRecordAt gives back the RUID of the removed record; when it is empty there is nothing
    // to announce.
    if (!ruid.isEmpty())
        emit reader.signal_deleteMark(ruid.toUtf8());
    notes.save();
    return true;
}

// One pass over the page's underlines serves three tasks. With a note text it writes the note to
// the matching record, with a pending delete it removes the record, and otherwise it opens the
// bubble. The first underline that is dealt with ends the pass.
QString QvbfReadingSurface::hitNote(int x, int y, MyWebView *view, const QString &noteText, bool apply)
{
    ReadWidget &reader = m_view;
    if (!view)
        return QString();
    QWebFrame *frame = view->page()->mainFrame();
    const QList<qvbfmarks::NoteRect> rects =
        qvbfmarks::parseNoteRects(frame->evaluateJavaScript(QStringLiteral("getNoteRect()")).toString());
    for (const qvbfmarks::NoteRect &rect : rects)
    {
        const bool inside = qvbfmarks::rectContains(rect, x, y);
        // With apply, underlines away from the point stay in the running, because a record may
        // still be found by its selected text below.
        if (!inside && !apply)
            continue;
        if (!noteText.isEmpty())
        {
            const QList<QDomNamedNodeMap> records = reader.marks().readRecords(false);
            for (const QDomNamedNodeMap &record : records)
            {
                const QString start = attributeValue(record, kStart);
                // The page's underline may begin later than the record, so the test is whether the
                // record covers the key: one from 3_5 to 4_2 covers 3_9.
                if (!qvbfmarks::recordCoversKey(start, attributeValue(record, kEnd), rect.key))
                    continue;
                // Away from the point, the record's content must equal the selected text; under
                // the point, covering the key is enough.
                if (attributeValue(record, kContent) != reader.readingBubble()->m_selectedText && !inside)
                    continue;
                reader.notes()->addIcon(rect, noteText, attributeValue(record, kColor), frame);
                BookMark &notes = reader.marks().noteDocument();
                // A record that has a note already is updated in place.
                if (!attributeValue(record, kNote).isEmpty())
                {
                    notes.updateRecordAt(reader.bookId(), reader.userId(), rect.key, noteText, kNote, true);
                }
                else
                {
                    // A plain underline that gets a note becomes a new note record.
                    const QPair<int, int> first = positionParts(start);
                    const QPair<int, int> last = positionParts(attributeValue(record, kEnd));
                    // The old record goes before the new one is added, since both have the same
                    // start. End, colour and content are carried over from it.
                    notes.removeRecordAt(reader.bookId(), reader.userId(), first.first, first.second, kStart, -1);
                    reader.marks().addNote(first.first, first.second, last.first, last.second, noteText,
                                           attributeValue(record, kColor), attributeValue(record, kContent));
                }
                notes.save();
                return rect.key;
            }
            // With a note text at hand, neither the delete nor the bubble below applies, even if
            // no record matched.
            continue;
        }
        // Needed for apply with an empty text, which lets underlines away from the point past the
        // first check.
        if (!inside)
            continue;
        if (reader.readingBubble()->m_deletePending && reader.bubble()->isUnderlined())
        {
            // Cleared before the removal, so that one request removes one underline and the next
            // click opens the bubble again.
            reader.readingBubble()->m_deletePending = false;
            removeNoteAt(rect.key);
            reader.bubble()->hide();
            return rect.key;
        }
        // Without note icons this can only be a plain underline, so the bubble opens in mode 0.
        if (reader.notes()->icons().isEmpty())
        {
            reader.readingBubble()->showAt(QPoint(x, y), 0, rect.key);
            return rect.key;
        }
        for (const ReadingNotes::NoteIcon &icon : reader.notes()->icons())
        {
            // An icon with the same key means that the underline has a note. Its text is written
            // to the record while m_modifying is set; otherwise it is put into the bubble before
            // that opens as the viewer, mode 1.
            if (icon.key != rect.key)
                continue;
            if (reader.readingBubble()->m_modifying)
            {
                reader.readingBubble()->m_modifying = false;
                reader.marks().noteDocument().updateRecordAt(reader.bookId(), reader.userId(), rect.key, icon.note,
                                                             kNote, true);
                reader.marks().noteDocument().save();
            }
            else
            {
                reader.bubble()->setText(icon.note);
                reader.readingBubble()->showAt(QPoint(x, y), 1, rect.key);
            }
            break;
        }
        // Reached with a hidden bubble when no icon had the key, as for a plain underline on a
        // page with notes elsewhere. A bubble already open is left alone.
        if (!reader.bubble()->isVisible())
            reader.readingBubble()->showAt(QPoint(x, y), 0, rect.key);
        return rect.key;
    }
    // A delete that hit nothing is dropped, or it would strike the next underline clicked.
    reader.readingBubble()->m_deletePending = false;
    return QString();
}

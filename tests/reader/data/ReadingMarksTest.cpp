/*
 * Tests the store that keeps bookmarks and notes in two XML documents, with records filed under a
 * book id and a user id. The fixture opens both files and sets the ids; a test then adds marks, by
 * paragraph and character or by PDF page and rectangle, and reads the records back in sorted
 * order. Tests for PDF books call setPdfBook before adding anything. Some tests reach into the
 * documents directly to plant records as the service delivers them or to change a stored
 * attribute.
 */
#include "reader/data/ReadingMarks.h"

#include "reader/data/Json.h"
#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>

using datatest::attributesOf;

namespace
{

// Reduces records to one attribute each, so that a whole ordering can be compared in a single
// expectation.
QStringList valuesOf(const QList<QDomNamedNodeMap> &records, const QString &name)
{
    QStringList values;
    for (const QDomNamedNodeMap &each : records)
        values.append(attributeValue(each, name));
    return values;
}

class ReadingMarksTest : public datatest::DataTest
{
protected:
    void SetUp() override
    {
        datatest::DataTest::SetUp();
        m_marks.open(workFile("bookmark.xml"), workFile("booknote.xml"));
        // The ids select what later calls see: marks are added and read under the current pair,
        // and a test changes one of them to look at another book.
        m_marks.setBookId("book-1");
        m_marks.setUserId("user-1");
    }

    // A book of 20 paragraphs: paragraph n holds n times the letter of n ("", "b", "cc", ...), except
    // that paragraph 12 is empty.
    static ReadingMarks::BookmarkPage page(int pageIndex, int lastPageParagraph)
    {
        // Paragraphs outside 0 to 19 read as empty, just like paragraph 12, so an excerpt that
        // walks past the end of the book meets an empty text there.
        return {pageIndex, lastPageParagraph, [](int paragraph) {
                    if (paragraph < 0 || paragraph >= 20 || paragraph == 12)
                        return QString();
                    return QString(paragraph, QChar('a' + paragraph));
                }};
    }

    ReadingMarks m_marks;
};

// The text of paragraphs first to last of the book above, run together.
QString letters(int first, int last)
{
    // Paragraph 12 is not left out here, unlike in the book itself, so a range used as an
    // expectation must end at 11 or start at 13.
    QString text;
    for (int paragraph = first; paragraph <= last; ++paragraph)
        text += QString(paragraph, QChar('a' + paragraph));
    return text;
}

} // namespace

// One call of bookmarkContent: the position of the mark, the page it is on, the paragraph that
// starts the last page, and the text to expect.
struct ContentCase
{
    int paragraph;
    int character;
    int pageIndex;
    int lastPageParagraph;
    QString expected;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as ContentCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ContentCase &contentCase, std::ostream *out)
{
    *out << contentCase.paragraph << "_" << contentCase.character << " on page " << contentCase.pageIndex;
}

// The parameter interface is mixed in because the base fixture has none; deriving from that
// fixture gives the test access to its protected page().
class BookmarkContentTest : public ReadingMarksTest, public testing::WithParamInterface<ContentCase>
{
};

TEST_P(BookmarkContentTest, NamesCoverBackCoverOrAnExcerpt)
{
    EXPECT_EQ(ReadingMarks::bookmarkContent(GetParam().paragraph, GetParam().character,
                                            page(GetParam().pageIndex, GetParam().lastPageParagraph)),
              GetParam().expected);
}

// Paragraph 0 on page 1 is no cover, and being empty it does not end the excerpt either:
// paragraphs 1 to 11 follow, 66 characters. From 9_4 the excerpt has 5 + 10 + 11 = 26 characters.
// Paragraphs 13 to 19 would give 112, cut to 100. Character 25 lies beyond the 19 letters of the
// last paragraph, which leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Pages, BookmarkContentTest,
    testing::Values(ContentCase{0, 0, 0, 15, "封面"}, ContentCase{15, 0, 9, 15, "封底"},
                    // A one-page book: the back cover comes first.
                    ContentCase{0, 0, 0, 0, "封底"},
                    // Following paragraphs are appended until 100 characters; the empty one ends it.
                    ContentCase{0, 0, 1, 15, letters(1, 11)}, ContentCase{9, 4, 3, 15, letters(9, 11).mid(4)},
                    ContentCase{13, 0, 3, 19, letters(13, 19).left(100)}, ContentCase{19, 25, 3, 18, ""}));

TEST_F(ReadingMarksTest, ABookmarkIsWrittenWithItsAttributesAndSaved)
{
    ASSERT_EQ(m_marks.addBookmark(0, 0, page(0, 15)), 0);
    ASSERT_EQ(m_marks.addBookmark(5, 2, page(2, 15)), 0);
    // Same content as the first: not stored twice.
    ASSERT_EQ(m_marks.addBookmark(0, 0, page(0, 15)), 0);

    // True asks for the bookmarks, false for the notes.
    const QList<QDomNamedNodeMap> records = m_marks.readRecords(true);
    ASSERT_EQ(records.size(), 2);
    // The cover at paragraph 0 comes before the mark at paragraph 5, so despite its name this is
    // the second record.
    const QMap<QString, QString> first = attributesOf(records[1]);
    EXPECT_EQ(first.value("POSITION"), "5_2");
    EXPECT_EQ(first.value("LOCATION"), "2");
    EXPECT_EQ(first.value("CONTENT"), letters(5, 11).mid(2));
    EXPECT_EQ(first.value("RUID"), "");
    // Just the day is compared, since the clock moves on between adding and checking.
    EXPECT_EQ(QDateTime::fromString(first.value("CREATE_TIME"), "yyyy-MM-dd hh:mm:ss").date(), QDate::currentDate());
    // The count shows that a local bookmark carries nothing beyond the attributes checked above;
    // SYNC_TIME, for one, appears on records from the service.
    EXPECT_EQ(first.size(), 5);
    EXPECT_EQ(attributeValue(records[0], "CONTENT"), "封面");

    // A second object on the same files sees both marks although no save was called, so adding has
    // already written them to disk.
    ReadingMarks other;
    other.open(workFile("bookmark.xml"), workFile("booknote.xml"));
    other.setBookId("book-1");
    other.setUserId("user-1");
    EXPECT_EQ(other.readRecords(true).size(), 2);
    // The book id stays the same: a different user alone is enough to hide the records.
    other.setUserId("user-2");
    EXPECT_TRUE(other.readRecords(true).isEmpty());
}

TEST_F(ReadingMarksTest, UnderlinesKeepOnlyGbkTextAndOneRecordPerText)
{
    // The source supplies the text when addNote gets an empty content. The emoji and the Thai
    // letter have no GBK code and become one question mark each, even though the emoji takes two
    // QChars.
    m_marks.setSelectionSource([] { return QString("选中\U0001F600的文字\u0E01"); });
    ASSERT_EQ(m_marks.addNote(3, 4, 3, 9, "", "#6BC468", ""), 0);
    // After that replacement the first note has this very content, so the call reports success but
    // stores nothing, and its note text and colour are dropped.
    ASSERT_EQ(m_marks.addNote(7, 0, 7, 5, "a note", "#F3A200", "选中?的文字?"), 0);
    ASSERT_EQ(m_marks.addNote(8, 0, 8, 5, "", "#F3A200", "另一段"), 0);

    const QList<QDomNamedNodeMap> records = m_marks.readRecords(false);
    ASSERT_EQ(records.size(), 2);
    QMap<QString, QString> first = attributesOf(records[0]);
    // The creation time depends on the clock and cannot be part of an exact comparison.
    first.remove("CREATE_TIME");
    EXPECT_EQ(first, (QMap<QString, QString>{{"COLOR", "#6BC468"},
                                             {"CONTENT", "选中?的文字?"},
                                             {"START", "3_4"},
                                             {"END", "3_9"},
                                             {"NOTE", ""},
                                             {"RUID", ""}}));
    // The second record starts at 8_0, which confirms that the duplicate at 7_0 left no record.
    EXPECT_EQ(attributeValue(records[1], "START"), "8_0");
}

TEST_F(ReadingMarksTest, QvbfRecordsAreListedInReadingOrder)
{
    // Added out of order on purpose. Paragraph and character must compare as numbers: as text,
    // "10_1" would come before "2_0" and "9_30".
    m_marks.addNote(10, 2, 10, 8, "", "#6BC468", "c");
    m_marks.addNote(9, 30, 9, 40, "", "#6BC468", "b");
    m_marks.addNote(10, 1, 10, 3, "", "#6BC468", "d");
    m_marks.addNote(2, 0, 2, 1, "", "#6BC468", "a");
    EXPECT_EQ(valuesOf(m_marks.readRecords(false), "CONTENT"), QStringList({"a", "b", "d", "c"}));

    // Starting from -1 makes an output that was never set show up in the checks.
    int paragraph = -1, character = -1;
    ReadingMarks::parsePosition(m_marks.readRecords(false)[1], &paragraph, &character, "START");
    EXPECT_EQ(paragraph, 9);
    EXPECT_EQ(character, 30);
    // A position without an underscore is a paragraph alone, and its character is set to 0 rather
    // than left at the earlier 30.
    ReadingMarks::parsePosition(makeAttributeMap({{"START", "17"}}), &paragraph, &character, "START");
    EXPECT_EQ(paragraph, 17);
    EXPECT_EQ(character, 0);

    // A null record is not less than a real one, nor the reverse. Answering true both ways would
    // break the strict ordering that a sort requires.
    EXPECT_FALSE(m_marks.recordLessThan("START", QDomNamedNodeMap(), m_marks.readRecords(false)[0]));
    EXPECT_FALSE(m_marks.recordLessThan("START", m_marks.readRecords(false)[0], QDomNamedNodeMap()));
}

TEST_F(ReadingMarksTest, PdfNotesOfAPageAreSortedByLeftThenTop)
{
    m_marks.setPdfBook(true);
    m_marks.addPdfNote(4, {{"top", 50}, {"left", 30}, {"bottom", 60}, {"right", 90}}, "", "#6BC468", "third");
    m_marks.addPdfNote(4, {{"top", 80}, {"left", 10}, {"bottom", 90}, {"right", 40}}, "", "#6BC468", "second");
    m_marks.addPdfNote(4, {{"top", 20}, {"left", 10}, {"bottom", 30}, {"right", 40}}, "n", "#D74D1E", "first");
    m_marks.addPdfNote(2, {{"top", 20}, {"left", 99}, {"bottom", 30}, {"right", 40}}, "", "#6BC468", "earlier page");
    // This record has a page but no rectangle. It still belongs to page 4 and sorts ahead of the
    // notes there that have one.
    m_marks.addServerRecord({"r9", "4", "", "2021-01-01 00:00:00", "no place", "", "NOTE", "#41A1D0", "ADD", {}},
                            &m_marks.noteDocument());

    EXPECT_EQ(valuesOf(m_marks.readRecords(false), "CONTENT"),
              QStringList({"earlier page", "no place", "first", "second", "third"}));
    // The items keep the sorted order, so index 0 is the record without a rectangle, whose end
    // stays invalid, and index 1 is "first".
    const QList<PdfNoteItem> items = m_marks.pdfNotesOfPage(4);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1].content, "first");
    EXPECT_EQ(items[1].note, "n");
    EXPECT_EQ(items[1].color, "#D74D1E");
    EXPECT_EQ(items[1].end.toMap().value("top").toInt(), 20);
    EXPECT_FALSE(items[0].end.isValid());
    EXPECT_TRUE(m_marks.pdfNotesOfPage(3).isEmpty());
}

TEST_F(ReadingMarksTest, PdfBookmarksAreAddedRemovedAndAskedFor)
{
    m_marks.setPdfBook(true);
    int result = -1;
    // The return value is a record's RUID, empty here because a new local bookmark has none;
    // success is reported through the last argument.
    EXPECT_EQ(m_marks.setPdfBookmark(true, 7, "page seven", &result), "");
    EXPECT_EQ(result, 0);
    m_marks.addServerRecord({"r-3", "3", "", "2021-01-01 00:00:00", "page three", "", "BOOKMARK", "", "ADD", {}},
                            &m_marks.bookmarkDocument());
    EXPECT_TRUE(m_marks.isPdfPageMarked(7));
    EXPECT_TRUE(m_marks.isPdfPageMarked(3));
    EXPECT_FALSE(m_marks.isPdfPageMarked(5));
    // Page 3 sorts before page 7, so the record from the service comes first although it was added
    // later. Its single time fills both CREATE_TIME and SYNC_TIME.
    EXPECT_EQ(attributesOf(m_marks.readRecords(true)[0]),
              (QMap<QString, QString>{{"CONTENT", "page three"},
                                      {"RUID", "r-3"},
                                      {"CREATE_TIME", "2021-01-01 00:00:00"},
                                      {"SYNC_TIME", "2021-01-01 00:00:00"},
                                      {"POSITION", "3"},
                                      {"LOCATION", ""}}));

    // Removing hands back the RUID of the removed bookmark: "r-3" for the one from the service,
    // empty for the local one.
    EXPECT_EQ(m_marks.setPdfBookmark(false, 3, QString()), "r-3");
    EXPECT_EQ(m_marks.setPdfBookmark(false, 7, QString()), "");
    EXPECT_FALSE(m_marks.isPdfPageMarked(3));
    EXPECT_FALSE(m_marks.isPdfPageMarked(7));
}

TEST_F(ReadingMarksTest, RecolouringRenewsTheTimeAndAttachingCoordinatesSetsTheEnd)
{
    m_marks.setPdfBook(true);
    const QVariantMap rect = {{"top", 1.5}, {"left", 2}, {"bottom", 3}, {"right", 4}};
    m_marks.addPdfNote(6, rect, "", "#6BC468", "underlined");
    m_marks.addServerRecord(
        {"r-1", "6", "", "2000-01-01 00:00:00", "from the service", "", "UNDERLINE", "#6BC468", "ADD", {}},
        &m_marks.noteDocument());
    QList<QDomNamedNodeMap> records = m_marks.noteDocument().takeRecords("book-1", "user-1", false);
    // A new note already carries the current time, which a recolouring within the same second
    // could repeat. Planting an old time makes the renewal visible.
    m_marks.noteDocument().setRecordAttribute("CREATE_TIME", "2000-01-01 00:00:00", records, 0, "book-1", "user-1");

    // The note is found by its page and rectangle, so the same rectangle must be passed as when it
    // was added.
    ASSERT_EQ(m_marks.setPdfNoteColor(6, rect, "#7B589E"), 0);
    QList<QDomNamedNodeMap> stored = m_marks.readRecords(false);
    ASSERT_EQ(stored.size(), 2);
    // Both notes are on page 6, so the record is picked by its content instead of relying on an
    // index.
    const QDomNamedNodeMap recoloured = attributeValue(stored[0], "CONTENT") == "underlined" ? stored[0] : stored[1];
    EXPECT_EQ(attributeValue(recoloured, "COLOR"), "#7B589E");
    EXPECT_NE(attributeValue(recoloured, "CREATE_TIME"), "2000-01-01 00:00:00");

    // The other note has no rectangle to be found by. The page and the "text" entry identify it,
    // and the coordinates passed along become its END.
    QVariantMap placed = {{"top", 9}, {"left", 8}, {"bottom", 7}, {"right", 6}, {"text", "from the service"}};
    ASSERT_EQ(m_marks.setPdfNoteText(6, placed), 0);
    stored = m_marks.readRecords(false);
    const QDomNamedNodeMap served = attributeValue(stored[0], "CONTENT") == "from the service" ? stored[0] : stored[1];
    const QVariantMap end = parseJson(attributeValue(served, "END")).toMap();
    EXPECT_EQ(end.value("left").toInt(), 8);
    // The map passed in has no page; it is added from the first argument when END is stored as
    // JSON.
    EXPECT_EQ(end.value("page").toInt(), 6);
    EXPECT_EQ(attributeValue(served, "RUID"), "r-1");
}

TEST_F(ReadingMarksTest, RemovingBooksTakesTheirRecordsFromBothDocuments)
{
    m_marks.addBookmark(4, 0, page(1, 15));
    m_marks.addNote(4, 0, 4, 2, "", "#6BC468", "x");
    m_marks.setBookId("book-2");
    m_marks.addNote(4, 0, 4, 2, "", "#6BC468", "y");

    // An empty list removes nothing. The entries are counted across books, so the notes of book-1
    // and book-2 make two.
    m_marks.removeBookRecords({});
    EXPECT_EQ(m_marks.noteDocument().entries().size(), 2);

    m_marks.removeBookRecords({"book-1"});
    // The current book is still book-2, whose note must survive the removal of book-1.
    EXPECT_EQ(m_marks.readRecords(false).size(), 1);
    m_marks.setBookId("book-1");
    EXPECT_TRUE(m_marks.readRecords(false).isEmpty());
    EXPECT_TRUE(m_marks.readRecords(true).isEmpty());
}

TEST_F(ReadingMarksTest, ThePageScriptFormCarriesTheRecordAndItsShownRange)
{
    const QDomNamedNodeMap note = makeAttributeMap({{"START", "3_4"},
                                                    {"END", "5_1"},
                                                    {"NOTE", "n"},
                                                    {"COLOR", "#6BC468"},
                                                    {"CONTENT", "c"},
                                                    {"CREATE_TIME", "t"}});
    // The note ends at 5_1 but is shown up to 4_20, and the form carries the shown end. Its RUID
    // entry takes the START value "3_4", and the indices are passed as strings.
    const QVariantMap form = ReadingMarks::pageScriptForm(note, 3, 4, 4, 20, "kai");
    EXPECT_EQ(form, (QVariantMap{{"RUID", "3_4"},
                                 {"StartParam", "3"},
                                 {"StartCharIndex", "4"},
                                 {"EndParam", "4"},
                                 {"EndCharIndex", "20"},
                                 {"CreateTime", "t"},
                                 {"Text", "c"},
                                 {"Note", "n"},
                                 {"Color", "#6BC468"},
                                 {"FontType", "kai"}}));
}

/*
 * Puts the bookmark and note document through its life on disk and in memory: entries keyed by
 * book and user, holding records that are plain attribute maps. A test usually fills one object,
 * saves it, then loads the same path into a second object, so that what it checks comes from the
 * file and not from memory. The file name has to be set before a load or save. Changes to one
 * attribute go through a record list fetched with takeRecords and an index into it, while the
 * removals and updates find their record by position, page or content.
 */
#include "reader/data/BookMark.h"
#include "reader/data/Json.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTextCodec>

#include <algorithm>
#include <ostream>

using datatest::attributesOf;

namespace
{

using Attributes = QMap<QString, QString>;

// Lets a test write a record as a braced list of pairs. A name left out is absent from the map,
// which the tests use for records that have no NOTE or RUID yet.
QDomNamedNodeMap record(const QList<QPair<QString, QString>> &attributes)
{
    return makeAttributeMap(attributes);
}

// Gives one value per record in record order, so a comparison checks the number and order of the
// records as well. A record without the attribute still takes its place, as an empty string.
QStringList valuesOf(const QList<QDomNamedNodeMap> &records, const QString &name)
{
    QStringList values;
    for (const QDomNamedNodeMap &each : records)
        values.append(attributeValue(each, name));
    return values;
}

class BookMarkTest : public datatest::DataTest
{
protected:
    // Names the file but loads nothing. Two calls give separate objects on one path, so a second
    // one sees the first one's changes only after a save and a load.
    BookMark document()
    {
        BookMark marks;
        marks.setFileName(workFile("booknote.xml"));
        return marks;
    }
};

} // namespace

TEST_F(BookMarkTest, LoadsAHandWrittenGbkFileAndWritesItBackEqual)
{
    // The fixture is read in place and never saved; the save below works on a copy in the work
    // folder.
    BookMark marks;
    marks.setFileName(datatest::fixturePath("bookmark.xml"));
    ASSERT_EQ(marks.load(), 0);
    const QList<BookMark::Entry> entries = marks.entries();
    // An ASSERT, because the lines below index the list and would run past its end if entries were
    // missing.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].bookId, "9001");
    EXPECT_EQ(entries[0].userId, "u01");
    ASSERT_EQ(entries[0].records.size(), 2);
    // The comparison goes through a map sorted by name, so the order of the attributes in the file
    // does not matter. The empty RUID has to be there as an attribute of its own.
    EXPECT_EQ(attributesOf(entries[0].records[0]), (Attributes{{"RUID", ""},
                                                               {"POSITION", "3_0"},
                                                               {"LOCATION", "2"},
                                                               {"CONTENT", "第一回 甄士隐梦幻识通灵"},
                                                               {"CREATE_TIME", "2021-03-04 10:00:00"}}));
    EXPECT_EQ(attributeValue(entries[0].records[1], "CONTENT"), "封底");
    EXPECT_EQ(attributeValue(entries[0].records[1], "RUID"), "r-77");
    EXPECT_EQ(entries[1].bookId, "9002");
    EXPECT_TRUE(entries[1].records.isEmpty());
    // An entry of another tag is kept, without book and user.
    EXPECT_TRUE(entries[2].bookId.isEmpty());
    // The angle brackets are part of the text, so they must arrive here decoded from their escaped
    // form.
    EXPECT_EQ(attributesOf(entries[2].records[0]), (Attributes{{"CONTENT", "其他 <标记>"}, {"POSITION", "1_1"}}));

    ASSERT_TRUE(
        datatest::writeBytes(workFile("bookmark.xml"), datatest::fileBytes(datatest::fixturePath("bookmark.xml"))));
    BookMark saved;
    saved.setFileName(workFile("bookmark.xml"));
    // The load has to come before the save: a fresh object holds no entries, and saving it would
    // not show that the loaded ones survive.
    ASSERT_EQ(saved.load(), 0);
    ASSERT_EQ(saved.save(), 0);
    const QByteArray written = datatest::fileBytes(workFile("bookmark.xml"));
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Books>\n"));
    // Both attribute orders are accepted, since QDom does not promise to write attributes in the
    // order they were read.
    EXPECT_TRUE(written.contains("<Book userid=\"u01\" bookid=\"9002\"/>") ||
                written.contains("<Book bookid=\"9002\" userid=\"u01\"/>"));
    // The file holds GBK bytes, so the expected name is converted before it is searched for.
    EXPECT_TRUE(written.contains(QTextCodec::codecForName("GBK")->fromUnicode("甄士隐")));

    BookMark reread;
    reread.setFileName(workFile("bookmark.xml"));
    ASSERT_EQ(reread.load(), 0);
    ASSERT_EQ(reread.entries().size(), 3);
    for (int entry = 0; entry < 3; ++entry)
    {
        // Compared with the entries read from the fixture, not with those of the saved object, so
        // a loss in the first load of the copy would show too.
        ASSERT_EQ(reread.entries()[entry].records.size(), entries[entry].records.size());
        for (int each = 0; each < entries[entry].records.size(); ++each)
            EXPECT_EQ(attributesOf(reread.entries()[entry].records[each]), attributesOf(entries[entry].records[each]));
    }
    EXPECT_EQ(reread.entries()[2].bookId, "");
}

TEST_F(BookMarkTest, NotesWithMarkupAndCharactersBeyondGbkSurviveASave)
{
    // Mixes markup, both kinds of quotes, characters from several scripts and one outside the
    // 16-bit range. The newline at the end counts as well: a conforming XML parser turns a raw
    // newline in an attribute value into a space, so it has to be written in escaped form.
    const QString note = "a < b && c > \"d\" 'e' \u00e9\u20ac \U0001F600 \u0E01 \u4e2d\n";
    BookMark marks = document();
    marks.addRecord("b", "u", record({{"CONTENT", "x"}, {"NOTE", note}}));
    ASSERT_EQ(marks.save(), 0);
    BookMark reread = document();
    ASSERT_EQ(reread.load(), 0);
    // value(0) gives an empty map when no record came back, so a loss fails the comparison instead
    // of running past the list.
    EXPECT_EQ(attributeValue(reread.takeRecords("b", "u", true).value(0), "NOTE"), note);
    const QByteArray written = datatest::fileBytes(workFile("booknote.xml"));
    // QString stores this character as two surrogate halves. The reference has to name the joined
    // code point, 1f600, and not one reference for each half.
    EXPECT_TRUE(written.contains("&#x1f600;"));
    EXPECT_TRUE(written.contains("&#xe01;"));
}

TEST_F(BookMarkTest, AddingKnownContentChangesNothingButMovesTheEntryLast)
{
    BookMark marks = document();
    marks.addRecord("b1", "u", record({{"CONTENT", "same"}, {"NOTE", "first"}}));
    marks.addRecord("b2", "u", record({{"CONTENT", "other"}}));
    // The content is already known for b1 and u, so the record is not added and the NOTE stays
    // "first". The entry still moves: the order b1, b2 becomes b2, b1.
    marks.addRecord("b1", "u", record({{"CONTENT", "same"}, {"NOTE", "second"}}));
    ASSERT_EQ(marks.entries().size(), 2);
    EXPECT_EQ(marks.entries()[0].bookId, "b2");
    EXPECT_EQ(marks.entries()[1].bookId, "b1");
    EXPECT_EQ(valuesOf(marks.entries()[1].records, "NOTE"), QStringList({"first"}));
    // The user is part of the key, so the same book and content under u2 make a third entry.
    marks.addRecord("b1", "u2", record({{"CONTENT", "same"}}));
    EXPECT_EQ(marks.entries().size(), 3);
}

// One bookmark position, written as paragraph and part joined by an underscore, and whether the
// removal for the page should take it.
struct RemoveAtCase
{
    const char *position;
    bool removed;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of the
// struct; otherwise failures would show the raw bytes of the case.
void PrintTo(const RemoveAtCase &removeCase, std::ostream *out)
{
    *out << removeCase.position;
}

// Joins the work folder and document() of the plain fixture with the parameter of the case.
class BookMarkRemoveAtTest : public BookMarkTest, public testing::WithParamInterface<RemoveAtCase>
{
};

// The page that starts at 3_0 and ends before paragraph 7.
TEST_P(BookMarkRemoveAtTest, RemovesTheBookmarkLyingOnThePage)
{
    BookMark marks = document();
    // Lies far behind the page, so it has to survive in every case. It also comes first in the
    // list, so the search must pass over it to reach the record under test.
    marks.addRecord("b", "u", record({{"CONTENT", "other"}, {"POSITION", "12_0"}, {"RUID", "r0"}}));
    marks.addRecord("b", "u", record({{"CONTENT", "mark"}, {"POSITION", GetParam().position}, {"RUID", "r1"}}));
    // The numbers 3 and 0 are the start of the page and 7 is the first paragraph no longer on it.
    // The result is the RUID of the removed record, or an empty string.
    const QString ruid = marks.removeRecordAt("b", "u", 3, 0, "POSITION", 7);
    EXPECT_EQ(ruid, GetParam().removed ? "r1" : "");
    EXPECT_EQ(marks.takeRecords("b", "u", true).size(), GetParam().removed ? 1 : 2);
}

// In the first paragraph the part must match, so 3_0 is taken and 3_5 is not. In the later
// paragraphs 4 to 6 the parts 12, 1 and 30 make no difference. The end is exclusive, which leaves
// 7_0 in place.
INSTANTIATE_TEST_SUITE_P(Positions, BookMarkRemoveAtTest,
                         testing::Values(RemoveAtCase{"3_0", true}, RemoveAtCase{"4_12", true},
                                         RemoveAtCase{"5_1", true}, RemoveAtCase{"6_30", true},
                                         RemoveAtCase{"7_0", false}, RemoveAtCase{"3_5", false},
                                         RemoveAtCase{"2_9", false}));

TEST_F(BookMarkTest, RemoveAtWithoutPageEndTakesOnlyTheExactPosition)
{
    BookMark marks = document();
    marks.addRecord("b", "u", record({{"CONTENT", "1"}, {"POSITION", "4_0"}, {"RUID", "r4"}}));
    marks.addRecord("b", "u", record({{"CONTENT", "2"}, {"POSITION", "3_0"}, {"RUID", "r3"}}));
    // With -1 as the end there is no range, so the record at 4_0 is passed over although it comes
    // first. The second call finds nothing, which shows that r3 is gone and r4 was not taken in
    // its place.
    EXPECT_EQ(marks.removeRecordAt("b", "u", 3, 0, "POSITION", -1), "r3");
    EXPECT_EQ(marks.removeRecordAt("b", "u", 3, 0, "POSITION", -1), "");
}

// A position to look up, the START and END of the one note in the document, and whether the note
// should be found.
struct UpdateAtCase
{
    const char *position;
    const char *start;
    const char *end;
    bool found;
};

void PrintTo(const UpdateAtCase &updateCase, std::ostream *out)
{
    *out << updateCase.position << " in " << updateCase.start << ".." << updateCase.end;
}

class BookMarkUpdateAtTest : public BookMarkTest, public testing::WithParamInterface<UpdateAtCase>
{
};

// Paragraph parts are compared as texts.
TEST_P(BookMarkUpdateAtTest, FindsTheNoteSpanningThePosition)
{
    BookMark marks = document();
    marks.addRecord("b", "u", record({{"CONTENT", "n"}, {"START", GetParam().start}, {"END", GetParam().end}}));
    // The last argument picks the search: true looks for a note whose START and END enclose the
    // position, false for a record whose POSITION equals it.
    marks.updateRecordAt("b", "u", GetParam().position, "changed", "NOTE", true);
    // The record has no NOTE at first, so an empty value means that the update found nothing to
    // change.
    EXPECT_EQ(attributeValue(marks.takeRecords("b", "u", true).value(0), "NOTE"), GetParam().found ? "changed" : "");
}

// As texts, "9" sorts after "10", so 9_4 is not found between 8_0 and 10_2. The part behind the
// underscore is not compared: 6_9 is found in a note ending at 6_2. In the last case END is a
// rectangle in JSON, and its opening brace sorts after the digits, so the upper bound holds.
INSTANTIATE_TEST_SUITE_P(Positions, BookMarkUpdateAtTest,
                         testing::Values(UpdateAtCase{"5_4", "5_0", "6_2", true},
                                         UpdateAtCase{"9_4", "8_0", "10_2", false},
                                         UpdateAtCase{"6_9", "5_0", "6_2", true},
                                         UpdateAtCase{"4_9", "5_0", "6_2", false},
                                         UpdateAtCase{"12", "12", "{\"top\":1}", true}));

TEST_F(BookMarkTest, UpdateAtFindsABookmarkByItsPosition)
{
    BookMark marks = document();
    marks.addRecord("b", "u", record({{"CONTENT", "1"}, {"POSITION", "4_0"}}));
    // Same paragraph but another part: a bookmark needs the whole position to match, so the RUID
    // stays empty.
    marks.updateRecordAt("b", "u", "4_1", "r", "RUID", false);
    EXPECT_EQ(attributeValue(marks.takeRecords("b", "u", true).value(0), "RUID"), "");
    marks.updateRecordAt("b", "u", "4_0", "r", "RUID", false);
    EXPECT_EQ(attributeValue(marks.takeRecords("b", "u", true).value(0), "RUID"), "r");
}

TEST_F(BookMarkTest, RemoveByPageMatchesNotesByRectangleWithinATolerance)
{
    BookMark marks = document();
    // A note on a page keeps the page in START and its rectangle as JSON text in END, whereas the
    // bookmark below has just the page in POSITION.
    marks.addRecord("b", "u",
                    record({{"CONTENT", "a"},
                            {"START", "3"},
                            {"RUID", "ra"},
                            {"END", "{\"top\":10.5,\"left\":20,\"bottom\":30,\"right\":40}"}}));
    marks.addRecord("b", "u", record({{"CONTENT", "bm"}, {"POSITION", "3"}, {"RUID", "rb"}}));

    // The top is 0.002 away from the stored 10.5, which is too far, so neither record may go.
    const QVariantMap differs = {{"page", 3}, {"top", 10.502}, {"left", 20}, {"bottom", 30}, {"right", 40}};
    EXPECT_EQ(marks.removeRecordByPage("b", "u", differs, false), "");
    EXPECT_EQ(marks.takeRecords("b", "u", true).size(), 2);

    // Now the top is 0.0009 away and counts as equal. The page comes as a string here and as a
    // number above; both forms have to match START.
    const QVariantMap close = {{"page", "3"}, {"top", 10.5009}, {"left", 20}, {"bottom", 30}, {"right", 40}};
    EXPECT_EQ(marks.removeRecordByPage("b", "u", close, false), "ra");
    // With true the bookmark is looked for by its page alone, so no rectangle is needed.
    EXPECT_EQ(marks.removeRecordByPage("b", "u", {{"page", 3}}, true), "rb");
    EXPECT_TRUE(marks.takeRecords("b", "u", true).isEmpty());

    // It saves on its own.
    BookMark reread = document();
    ASSERT_EQ(reread.load(), 0);
    EXPECT_TRUE(reread.takeRecords("b", "u", true).isEmpty());
    // The entry outlives its last record and is written to the file without any.
    EXPECT_EQ(reread.entries().size(), 1);
}

TEST(SameNoteRect, MissingValuesCountAsZero)
{
    EXPECT_TRUE(sameNoteRect({{"top", 0.0005}}, {{"left", 0}}));
    // A difference of exactly 0.001 is already too large, while the 0.0005 above still passes.
    EXPECT_FALSE(sameNoteRect({{"right", 0.001}}, {}));
    // The string "1.0" is read as a number, and keys that are not sides of the rectangle, such as
    // text and page, take no part.
    EXPECT_TRUE(sameNoteRect({{"top", "1.0"}, {"text", "x"}}, {{"top", 1}, {"page", 3}}));
}

TEST_F(BookMarkTest, CreateTimeIsRenewedByChangesButNotByTheRuid)
{
    BookMark marks = document();
    const QString old = "2000-01-01 00:00:00";
    marks.addRecord("b", "u", record({{"CONTENT", "c"}, {"CREATE_TIME", old}, {"COLOR", "#6BC468"}}));

    // The RUID is new to the record, yet CREATE_TIME has to keep its old value.
    marks.setRecordAttribute("RUID", "r-1", marks.takeRecords("b", "u", false), 0, "b", "u");
    EXPECT_EQ(attributeValue(marks.takeRecords("b", "u", true).value(0), "CREATE_TIME"), old);
    // Setting the time itself stores the given value and does not replace it with the current one.
    marks.setRecordAttribute("CREATE_TIME", "2001-01-01 00:00:00", marks.takeRecords("b", "u", false), 0, "b", "u");
    EXPECT_EQ(attributeValue(marks.takeRecords("b", "u", true).value(0), "CREATE_TIME"), "2001-01-01 00:00:00");

    marks.setRecordAttribute("COLOR", "#F3A200", marks.takeRecords("b", "u", false), 0, "b", "u");
    const QDomNamedNodeMap changed = marks.takeRecords("b", "u", true).value(0);
    EXPECT_EQ(attributeValue(changed, "COLOR"), "#F3A200");
    EXPECT_EQ(attributeValue(changed, "RUID"), "r-1");
    EXPECT_NE(attributeValue(changed, "CREATE_TIME"), "2001-01-01 00:00:00");
    // Only the day is compared, because the second in which the change was made is not known here.
    EXPECT_EQ(QDateTime::fromString(attributeValue(changed, "CREATE_TIME"), "yyyy-MM-dd hh:mm:ss").date(),
              QDate::currentDate());
    // The record began with three attributes. RUID made it four, and the other changes replaced
    // values that were there.
    EXPECT_EQ(changed.count(), 4);
}

// A record counts as changed while CREATE_TIME differs from SYNC_TIME, and times have whole seconds: an edit
// in the second of the sync, or while the service's clock runs ahead, must still differ, or it never goes up.
TEST_F(BookMarkTest, AnEditAlwaysReadsAsLaterThanTheLastSync)
{
    const QString format = QString::fromLatin1(kDataTimeFormat);
    const QDateTime now = QDateTime::currentDateTime();
    struct Case
    {
        const char *name;
        QDateTime synced;
    };
    for (const Case &c : {Case{"synced in this second", now}, Case{"service clock a day ahead", now.addDays(1)},
                          Case{"synced an hour ago", now.addSecs(-3600)}})
    {
        SCOPED_TRACE(c.name);
        BookMark marks = document();
        // The text form drops the milliseconds, so the checks below parse this text again and do
        // not compare with the time it was made from.
        const QString synced = c.synced.toString(format);
        marks.addRecord("b", "u", record({{"CONTENT", "c"}, {"CREATE_TIME", synced}, {"SYNC_TIME", synced}}));
        marks.setRecordAttribute("NOTE", "edited", marks.takeRecords("b", "u", false), 0, "b", "u");
        const QDomNamedNodeMap edited = marks.takeRecords("b", "u", true).value(0);
        const QDateTime editTime = QDateTime::fromString(attributeValue(edited, "CREATE_TIME"), format);
        ASSERT_TRUE(editTime.isValid());
        // The comparison is strict. A sync at 12:00:00 and an edit in that same second must give
        // at least 12:00:01.
        EXPECT_GT(editTime, QDateTime::fromString(synced, format));
        // The edit may not run further ahead than needed: one second past the sync when the sync
        // is not in the past, otherwise no later than now.
        EXPECT_LE(editTime, std::max(QDateTime::currentDateTime(), QDateTime::fromString(synced, format).addSecs(1)));
    }
}

TEST_F(BookMarkTest, RemovalsWithoutAnEntryLeaveAnEmptyOneThatIsWritten)
{
    BookMark marks = document();
    // There is nothing to remove, so the result is empty, but asking already creates the entry for
    // this book and user.
    EXPECT_EQ(marks.removeRecordBy("b", "u", "x", "CONTENT"), "");
    ASSERT_EQ(marks.entries().size(), 1);
    EXPECT_TRUE(marks.entries()[0].records.isEmpty());
    ASSERT_EQ(marks.save(), 0);
    BookMark reread = document();
    ASSERT_EQ(reread.load(), 0);
    ASSERT_EQ(reread.entries().size(), 1);
    EXPECT_EQ(reread.entries()[0].bookId, "b");

    marks.addRecord("b", "u", record({{"CONTENT", "x"}, {"RUID", "rx"}}));
    marks.addRecord("b", "u", record({{"CONTENT", "y"}, {"RUID", "ry"}}));
    // The value comes before the attribute name. The match is the second record, so the first must
    // stay.
    EXPECT_EQ(marks.removeRecordBy("b", "u", "y", "CONTENT"), "ry");
    EXPECT_EQ(valuesOf(marks.takeRecords("b", "u", true), "RUID"), QStringList({"rx"}));
}

TEST_F(BookMarkTest, UpdateNoteChangesTheNoteColourOrEndItDesignates)
{
    BookMark marks = document();
    const QString rect = "{\"top\":1,\"left\":2,\"bottom\":3,\"right\":4}";
    marks.addRecord("b", "u", record({{"CONTENT", "boxed"}, {"START", "5"}, {"END", rect}, {"COLOR", "#6BC468"}}));
    // The end is empty, so the rectangle in the mark cannot match this record although the page
    // does.
    marks.addRecord("b", "u", record({{"CONTENT", "loose"}, {"START", "5"}, {"END", ""}, {"COLOR", "#6BC468"}}));
    QVariantMap mark = {{"page", 5}, {"top", 1}, {"left", 2}, {"bottom", 3}, {"right", 4}};

    marks.updateNote("b", "u", mark, "#D74D1E", "COLOR");
    EXPECT_EQ(valuesOf(marks.takeRecords("b", "u", true), "COLOR"), QStringList({"#D74D1E", "#6BC468"}));

    // Once the mark carries a note, the update writes NOTE and leaves the colour alone: the first
    // record keeps #D74D1E although #41A1D0 is passed.
    mark.insert("note", "my note");
    marks.updateNote("b", "u", mark, "#41A1D0", "COLOR");
    EXPECT_EQ(valuesOf(marks.takeRecords("b", "u", true), "NOTE"), QStringList({"my note", ""}));
    EXPECT_EQ(valuesOf(marks.takeRecords("b", "u", true), "COLOR"), QStringList({"#D74D1E", "#6BC468"}));

    QVariantMap moved = {{"page", 5}, {"top", 7}, {"left", 8}, {"bottom", 9}, {"right", 10}, {"text", "loose"}};
    // With END the record is found by its content, "loose", and the rectangle of the mark becomes
    // its new end.
    marks.updateNote("b", "u", moved, "loose", "END");
    // Parsed and not compared as text, so the order and spacing of the JSON keys do not matter.
    const QVariantMap end = parseJson(attributeValue(marks.takeRecords("b", "u", true).value(1), "END")).toMap();
    EXPECT_EQ(end.value("left").toInt(), 8);
    EXPECT_EQ(end.value("text").toString(), "loose");

    // No note starts on page 6, and the call must not add a record for it.
    marks.updateNote("b", "u", {{"page", 6}}, "loose", "END");
    EXPECT_EQ(marks.takeRecords("b", "u", true).size(), 2);
}

TEST_F(BookMarkTest, RemoveEntryTakesEveryEntryOfTheBookAndUserAndSaves)
{
    BookMark marks = document();
    marks.setRecords("b", "u", {record({{"CONTENT", "1"}})});
    marks.setRecords("b", "u2", {record({{"CONTENT", "2"}})});
    // The pair b and u is set twice, around another user's records. However many entries that
    // made, only the one of u2 may be left after the removal.
    marks.setRecords("b", "u", {record({{"CONTENT", "3"}})});
    ASSERT_EQ(marks.removeEntry("b", "u"), 0);
    ASSERT_EQ(marks.entries().size(), 1);
    EXPECT_EQ(marks.entries()[0].userId, "u2");
    // There was no call to save(), so this load shows that the removal wrote the file itself.
    BookMark reread = document();
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(reread.entries().size(), 1);
}

TEST_F(BookMarkTest, ADamagedFileLoadsEmptyAndIsKept)
{
    // The text ends inside a tag, so it cannot parse. The load then reports -1 and keeps the bytes
    // in a copy with a suffix of its own.
    ASSERT_TRUE(datatest::writeBytes(workFile("booknote.xml"), "<Books><Book bookid=\"1\"><Bookmark"));
    BookMark marks = document();
    EXPECT_EQ(marks.load(), -1);
    EXPECT_TRUE(marks.entries().isEmpty());
    EXPECT_EQ(datatest::entriesStartingWith(work(), "booknote.xml.damaged-").size(), 1);

    BookMark missing;
    missing.setFileName(workFile("bookmark.xml"));
    EXPECT_EQ(missing.load(), -1);
    // A missing file reports -1 as well, but the load creates neither the file nor a copy; the
    // prefix would match both.
    EXPECT_TRUE(datatest::entriesStartingWith(work(), "bookmark.xml").isEmpty());
}

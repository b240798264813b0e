/*
 * Checks the plain functions behind the book shelf: texts for sizes, kinds and dates, the filter
 * and placement of tiles, the attributes of new records, and the reading of service answers. Each
 * test builds its own input and compares results with literal values, so no state passes between
 * tests. Records go through makeAttributeMap or makeShelfRecord and are read back by attribute
 * name, which makes the attribute spellings part of what is fixed here. Service answers go from a
 * variant map into BookOperation, and ruleAttributes then turns that into record attributes.
 */
#include "reader/shell/ServiceBookInfo.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/view/ShelfText.h"

#include "reader/data/DefaultShelf.h"

#include <gtest/gtest.h>

namespace
{

TEST(ShelfTextTest, SizeTextPicksTheLargestUnitWithTwoDecimals)
{
    // The rows sit on the unit borders: 1023 is still bytes and 1024 is already 1.00KB. 1048576 *
    // 5 / 2 is 2621440, exactly two and a half times 1048576. Negative sizes stay in bytes, and
    // 3000.00TB shows that nothing larger than TB is used. The LL suffix is needed because 2 << 40
    // does not fit a 32-bit int.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {-5, "-5Byte"},         {0, "0Byte"},          {1023, "1023Byte"},
        {1024, "1.00KB"},       {1536, "1.50KB"},      {1048576 * 5 / 2, "2.50MB"},
        {1LL << 30, "1.00GB"},  {2LL << 40, "2.00TB"}, {(1LL << 40) * 3000, "3000.00TB"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(sizeText(each.bytes), QString::fromUtf8(each.text)) << each.bytes;
}

TEST(ShelfTextTest, TileKindFollowsLocalPathStreamingAndFileType)
{
    struct Case
    {
        bool local;
        const char *path, *qvbfFlag, *fileType;
        int kind;
    };
    // The same ending can give different kinds by origin: a local .pdf is 3 even with flag "true"
    // and type "1", while a service .pdf with both fields empty is 1. A local book with an empty
    // path also falls to 3. For service books, flag "true" with an empty type still gives 0, as
    // type "1" does.
    const Case cases[] = {
        // Local books go by their file, whatever the type fields say.
        {true, "/home/u/a.pdf", "", "", 3},
        {true, "/home/u/a.PDF", "true", "1", 3},
        {true, "/data/books/public/7/7.qvbf", "", "", 0},
        {true, "/data/books/public/7/7.qvbf.prev", "false", "0", 0},
        {true, "/data/books/public/8/8.ebk", "true", "1", 1},
        {true, "", "true", "1", 3},
        // Service books go by their streaming flag and file type.
        {false, "/b/u1/5/5.qvbf.prev", "true", "1", 0},
        {false, "/b/u1/5/5.epub", "true", "2", 4},
        {false, "/b/u1/5/5.ebk", "false", "1", 1},
        {false, "/b/u1/5/5.qvbf", "true", "", 0},
        {false, "/b/u1/5/5.pdf", "", "", 1},
    };
    for (const Case &each : cases)
        EXPECT_EQ(tileKind(each.local, each.path, each.qvbfFlag, each.fileType), each.kind)
            << each.local << " " << each.path;
    // Kind 4 is what a service book of type "2" gets in the table above; a number without a
    // format, such as 7, gives an empty text, not a placeholder.
    EXPECT_EQ(formatText(4), "EPUB");
    EXPECT_EQ(formatText(7), "");
}

TEST(ShelfTextTest, HistoryTimesAndPublishDates)
{
    // A date without a year gets 2019 put before it, one with a year keeps its own, and a text
    // already written with hyphens passes through unchanged, time of day included.
    EXPECT_EQ(historyTimeText(QStringLiteral("03月05日")), "2019-03-05");
    EXPECT_EQ(historyTimeText(QStringLiteral("2020年03月05日")), "2020-03-05");
    EXPECT_EQ(historyTimeText(QStringLiteral("2020-03-05 10:00")), "2020-03-05 10:00");
    // Publish dates are stricter than history times: only the dotted form is converted, and a text
    // that already has a hyphen comes back empty.
    EXPECT_EQ(historyPublishDate(QStringLiteral("2015.06")), "2015-06");
    EXPECT_EQ(historyPublishDate(QStringLiteral("2015-06")), "");
}

TEST(ShelfRecordTest, FilterTakesOwnerSelectionAndCaseSensitiveSearch)
{
    const ShelfBook mine = ShelfBook::fromAttributes(makeAttributeMap({{"userid", "u1"}, {"booknameori", "Moby Dick"}, {"author", "Melville"}}));
    // Both imports are local and differ only in the owner: the one without an owner is shown to
    // u1, the one owned by u2 is not.
    const ShelfBook orphanImport = ShelfBook::fromAttributes(makeAttributeMap({{"userid", ""}, {"local", "true"}, {"booknameori", "x"}}));
    const ShelfBook othersImport = ShelfBook::fromAttributes(makeAttributeMap({{"userid", "u2"}, {"local", "true"}, {"booknameori", "x"}}));
    const ShelfBook withdrawn = ShelfBook::fromAttributes(makeAttributeMap({{"userid", "u1"}, {"readenable", "false"}}));
    ShelfFilter filter;
    filter.userId = "u1";
    EXPECT_TRUE(filter.shows(mine, true));
    EXPECT_TRUE(filter.shows(orphanImport, true));
    EXPECT_FALSE(filter.shows(othersImport, true));
    EXPECT_FALSE(filter.shows(withdrawn, false));
    // The filter is changed step by step from here, so all stays true for the searches below. That
    // also shows that a search still narrows the shelf when all is set.
    filter.all = true;
    EXPECT_TRUE(filter.shows(withdrawn, false));
    // The search minds case, so "moby" misses "Moby Dick". "Melv" is found in the author alone,
    // which shows that part of either field is enough.
    filter.search = "moby";
    EXPECT_FALSE(filter.shows(mine, true));
    filter.search = "Moby";
    EXPECT_TRUE(filter.shows(mine, true));
    filter.search = "Melv";
    EXPECT_TRUE(filter.shows(mine, true));
}

TEST(ShelfRecordTest, PlacementBySortMode)
{
    // The first argument decides which modes move a tile: with true, 0 gives Top and 1 gives End;
    // with false, 2 and 3 do so. A mode of the other group, such as 0 with false, leaves the tile
    // in place.
    EXPECT_EQ(tilePlacement(true, 0), TilePlacement::Top);
    EXPECT_EQ(tilePlacement(true, 1), TilePlacement::End);
    EXPECT_EQ(tilePlacement(true, 2), TilePlacement::InPlace);
    EXPECT_EQ(tilePlacement(true, 3), TilePlacement::InPlace);
    EXPECT_EQ(tilePlacement(false, 2), TilePlacement::Top);
    EXPECT_EQ(tilePlacement(false, 3), TilePlacement::End);
    EXPECT_EQ(tilePlacement(false, 0), TilePlacement::InPlace);
}

TEST(ShelfRecordTest, NewRecordsTakeTheirStartValues)
{
    NewShelfRecord local;
    local.filePath = "/data/imports/a/b.pdf";
    local.cover = "/data/content/b.png";
    local.name = "b";
    local.fileSize = "1.00KB";
    local.local = true;
    // This value means all categories, which is a view and not a place for a book, so the record
    // gets the uncategorised value instead. The spaces around the user id below must be trimmed as
    // well.
    local.category = QStringLiteral("全部分类");
    local.userId = " u1 ";
    const QDomNamedNodeMap record = makeShelfRecord(local);
    EXPECT_EQ(attributeValue(record, "classify"), QStringLiteral("未分类"));
    EXPECT_EQ(attributeValue(record, "download"), "1");
    EXPECT_EQ(attributeValue(record, "userid"), "u1");
    EXPECT_EQ(attributeValue(record, "theme"), "theme-default");
    // A book without a service id must lack the attribute altogether; attributeValue alone might
    // not tell a missing attribute from an empty one.
    EXPECT_FALSE(record.contains("bookid"));

    NewShelfRecord service;
    service.filePath = "/data/books/u1/9/9.ebk";
    service.cover = "http://host/cover.jpg";
    service.category = QStringLiteral("文学");
    service.info.bookId = " 9 ";
    service.info.sjflag = true;
    BookOperation operation;
    operation.offer.streamingReadFlag = true;
    operation.offer.qvbfUrl = "http://host/q";
    operation.offer.readHour = "NUL";
    operation.offer.fileType = 1;
    // With 1 the rules come from operation.offer, so its qvbfUrl ends up as downloadURL. The text
    // "NUL" in readHour counts as no value and is stored empty.
    service.rules = ruleAttributes(operation, 1);
    const QDomNamedNodeMap book = makeShelfRecord(service);
    EXPECT_EQ(attributeValue(book, "bookcover"), "http://host/cover.jpg");
    EXPECT_EQ(attributeValue(book, "classify"), QStringLiteral("文学"));
    EXPECT_EQ(attributeValue(book, "bookid"), "9");
    EXPECT_EQ(attributeValue(book, "readenable"), "true");
    EXPECT_EQ(attributeValue(book, "downloadURL"), "http://host/q");
    EXPECT_EQ(attributeValue(book, "readEnableHour"), "");
    EXPECT_EQ(attributeValue(book, "filetype"), "1");
    EXPECT_EQ(attributeValue(book, "fullbook"), "false");
    EXPECT_TRUE(book.contains("downprogress"));
}

TEST(ShelfRecordTest, ServicePathsAndCategories)
{
    EXPECT_EQ(serviceBookPath("/p", "u1", "42", 1), "/p/books/u1/42/42.qvbf.prev");
    EXPECT_EQ(serviceBookPath("/p", "u1", "42", 0), "/p/books/u1/42/42.ebk");
    EXPECT_EQ(serviceBookPath("/p", "u1", "42", 2), "/p/books/u1/42/42.epub");
    // The id becomes a folder name and a file name, so one that would climb out of the user's
    // folder gives an empty path.
    EXPECT_EQ(serviceBookPath("/p", "u1", "../42", 0), "");
    // The octal escape takes three digits at most, so the text is '4', a null character and '2'.
    // The explicit length 3 keeps fromUtf8 from stopping at the null.
    EXPECT_EQ(serviceBookPath("/p", "u1", QString::fromUtf8("4\0002", 3), 0), "");
    // The third argument decides whether the second category may replace the first value, which
    // here means the shelf itself. An ordinary category such as "B" wins over "A", and an empty
    // replacement ends as uncategorised.
    EXPECT_EQ(mergedCategory(QStringLiteral("书架"), "A", true), "A");
    EXPECT_EQ(mergedCategory(QStringLiteral("书架"), "A", false), QStringLiteral("未分类"));
    EXPECT_EQ(mergedCategory(QStringLiteral("全部分类"), "", true), QStringLiteral("未分类"));
    EXPECT_EQ(mergedCategory("B", "A", true), "B");
    EXPECT_FALSE(isAcceptableCategory("a/b"));
    EXPECT_FALSE(isAcceptableCategory(QString(65, 'x')));
    EXPECT_TRUE(isAcceptableCategory(QStringLiteral("历史")));
}

TEST(ServiceBookInfoTest, EntriesAndOperationsReadWithDefaults)
{
    const ServiceBookInfo none = ServiceBookInfo::fromEntry({});
    EXPECT_TRUE(none.bookId.isEmpty());
    EXPECT_FALSE(none.ifbuy);
    // pda lies at the top level, the other fields inside ebookdata. Flags must be read both as
    // text and as bool: ifbuy is "true" here and ifreadfinish is true.
    const ServiceBookInfo info = ServiceBookInfo::fromEntry(
        {{"pda", true}, {"ebookdata", QVariantMap{{"bookid", "7"}, {"bookname", "书"}, {"ifbuy", "true"}, {"ifreadfinish", true}}}});
    EXPECT_EQ(info.bookId, "7");
    EXPECT_TRUE(info.pda && info.ifbuy && info.ifReadFinish && info.readEnable());

    // downinfo fills download, and borrowinfo fills offer. The 40-character checksum is cut to 32,
    // the length of an MD5 in hex.
    const BookOperation operation = BookOperation::fromAnswer(
        {{"renewsuccess", true},
         {"renewtime", "2020-01-01"},
         {"downinfo", QVariantMap{{"qvbfmd5", QString(40, 'a')}, {"bookurl", "b"}, {"FileType", 2}, {"gwatermarkImgUrl", "w"}}},
         {"borrowinfo", QVariantMap{{"qvbfmd5", ""}, {"renew", true}}}});
    EXPECT_TRUE(operation.renewal.success);
    EXPECT_EQ(operation.download.qvbfMd5, QString(32, 'a'));
    EXPECT_EQ(operation.download.fileType, 2);
    EXPECT_EQ(operation.offer.qvbfMd5, "");
    // Selector 0 takes the download part, so renew from borrowinfo does not show up in
    // renewenable. Selector 5 matches neither part and leaves filetype empty.
    const QVariantMap rules = ruleAttributes(operation, 0);
    EXPECT_EQ(rules.value("downloadURL").toString(), "b");
    EXPECT_EQ(rules.value("watermark").toString(), "w");
    EXPECT_EQ(rules.value("renewenable").toString(), "");
    EXPECT_EQ(ruleAttributes(operation, 5).value("filetype").toString(), "");
}

} // namespace

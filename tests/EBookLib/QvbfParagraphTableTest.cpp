#include "EBookLib/QvbfParagraphTable.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfLaneSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

struct Place
{
    char kind;
    std::string text; // up to 16 bytes, the rest zero
    int32_t textLength;
};

// Records decoded for a layout walking the stored entries hold what the records read by paragraph hold,
// text lengths held to the file included, whether or not the place had to be read for that.
void ExpectLayoutRecordsAgreeOnce(const std::vector<Place> &places, int64_t fileSize)
{
    const auto count = static_cast<int32_t>(places.size());
    // Stored one after another, a larger table around them so that reads of a whole place field stay
    // inside it.
    std::vector<uint8_t> stored(places.size() * kQvbfParagraphEntrySize + 64, 0);
    for (size_t k = 0; k < places.size(); ++k)
    {
        QvbfParagraphRecord record;
        record.kind = places[k].kind;
        record.style = 't';
        record.lineStart = '0';
        record.widthOrImage = 40;
        record.textLength = places[k].textLength;
        QvbfParagraphEntry entry = QvbfParagraphEntry::FromRecord(record);
        std::fill(entry.bytes.begin() + 12, entry.bytes.end(), uint8_t{0});
        std::copy(places[k].text.begin(), places[k].text.end(), entry.bytes.begin() + 12);
        std::copy(entry.bytes.begin(), entry.bytes.end(),
                  stored.begin() + static_cast<std::ptrdiff_t>(k) * kQvbfParagraphEntrySize);
    }
    QvbfParagraphTable table(stored, count, fileSize);
    // The lanes' records of a step, a few entries at a time from odd lanes on, the rest in whole steps.
    std::vector<QvbfParagraphRecord> forLayout;
    for (int32_t position = 0; position < count;)
    {
        QvbfLaneRecords step;
        const int32_t first = position % 3 == 0 ? 0 : 5;
        const int32_t taken = std::min(count - position, kQvbfStepLanes - first - position % 7);
        table.DecodeStoredForLanes(position, taken, step, first);
        for (int32_t k = 0; k < taken; ++k)
            forLayout.push_back(step.Record(first + k));
        position += taken;
    }
    const std::vector<int32_t> order = MakeEntryOrder(count);
    for (int32_t position = 0; position < count; ++position)
    {
        const Place &place = places[static_cast<size_t>(position)];
        SCOPED_TRACE(place.text + " with " + std::to_string(place.textLength) + " bytes in a file of " +
                     std::to_string(fileSize));
        const QvbfParagraphRecord &byParagraph = table.At(order[static_cast<size_t>(position)]);
        const QvbfParagraphRecord &walked = forLayout[static_cast<size_t>(position)];
        EXPECT_EQ(walked.kind, byParagraph.kind);
        EXPECT_EQ(QVBF::StyleRow(walked.style), QVBF::StyleRow(byParagraph.style));
        EXPECT_EQ(walked.BeginsLine(), byParagraph.BeginsLine());
        EXPECT_EQ(walked.widthOrImage, byParagraph.widthOrImage);
        EXPECT_EQ(walked.textLength, byParagraph.textLength);
        if (walked.kind == kQvbfIllustration)
        {
            EXPECT_EQ(walked.place, byParagraph.place);
        }
    }
}

// Decoded sixteen and eight entries at a time (as far as the processor can) and one by one.
void ExpectLayoutRecordsAgree(const std::vector<Place> &places, int64_t fileSize)
{
    struct Reset
    {
        ~Reset()
        {
            AllowLaneSteps(true);
            AllowWideLaneSteps(true);
        }
    } reset;
    for (const int lanes : {16, 8, 1})
    {
        SCOPED_TRACE(std::to_string(lanes) + " at a time");
        AllowLaneSteps(lanes > 1);
        AllowWideLaneSteps(lanes == 16);
        ExpectLayoutRecordsAgreeOnce(places, fileSize);
    }
}

} // namespace

TEST(QvbfParagraphTableTest, RecordsForALayoutHoldTextLengthsToTheFileAsRecordsByParagraph)
{
    // A file of 70,000 bytes: texts of up to 65,536 bytes whose offsets have fewer digits than 4,464, or
    // as many and are not above it, surely lie inside it; the others are read.
    const std::vector<std::string> offsets = {
        "1",          "7",
        "999",        "4399",
        "4463",       "4464",
        "4465",       "4470",
        "5000",       "9999",
        "0",          "0000",
        "00012",      "0001",
        "12345",      "69999",
        "70000",      "70001",
        "99999",      " 12",
        "+5",         "12a",
        "4464x",      "",
        "x1",         "0000000000000042",
        "3999",       "4399",
        "4459",       "0999",
        "4463 ",      "1,2",
        "4294967297", "1234567890123456",
        "4450",       "4460",
        "4469",       "44,5",
        "2139999999", "2149999999",
    };
    const int32_t lengths[] = {10, 4000, 65536, 65537, 70000, 0, -5};
    for (const int64_t fileSize : {int64_t{70000}, int64_t{65536}, int64_t{65537}, int64_t{5} << 30})
    {
        std::vector<Place> places;
        for (const std::string &offset : offsets)
            for (const int32_t length : lengths)
                for (const char kind : {'D', 'P', 'R', 'B'})
                    places.push_back({kind, offset, length});
        // Offsets near the largest one a reader takes as it stands.
        for (const char *offset : {"2147418111", "2147483647", "2147483648", "4294967295", "21474836470"})
            places.push_back({'S', offset, 100});
        for (const char *size :
             {"640,480", " 64,48", "1200,900", "", "x", "0,0", "007,0800", "12345678,1234567", "123456789,1",
              "1,123456789", "640,480x", "640,", ",480", "640, 480", "640;480", "640,-3", "99999999,9"})
            places.push_back({kQvbfIllustration, size, 0});
        ExpectLayoutRecordsAgree(places, fileSize);
    }
}

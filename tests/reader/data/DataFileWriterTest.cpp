/*
 * Runs short sequences of delayed and immediate writes on one path and checks that the last bytes
 * win, both for a reader in between and on the disk.
 */
#include "reader/data/DataFileWriter.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

namespace
{

class DataFileWriterTest : public datatest::DataTest
{
};

} // namespace

// Whatever was handed over last ends on the disk, written behind or at once, and readers get it before.
TEST_F(DataFileWriterTest, TheNewestBytesWinAndAreReadBeforeTheyLand)
{
    const QString path = workFile("marks.xml");
    struct Step
    {
        QByteArray bytes;
        bool later;
    };
    const QList<QList<Step>> cases{
        {{"behind", true}},
        {{"behind", true}, {"at once", false}},
        {{"at once", false}, {"behind", true}},
        {{"first behind", true}, {"second behind", true}},
        {{"behind", true}, {"at once", false}, {"behind again", true}},
    };
    // The cases share one path, so the flush at the end of each also keeps its writes out of the
    // next.
    for (const QList<Step> &steps : cases)
    {
        QString error;
        for (const Step &step : steps)
        {
            if (step.later)
                datafilewriter::writeLater(path, step.bytes, false);
            else
                ASSERT_TRUE(datafilewriter::writeNow(path, step.bytes, false, &error)) << error.toStdString();
            const std::optional<QByteArray> waiting = datafilewriter::waitingBytes(path);
            // A delayed write may have landed already, in which case nothing is waiting. If
            // something is, it must be the newest bytes, not those of an earlier step.
            EXPECT_TRUE(!waiting || *waiting == step.bytes) << step.bytes.constData();
        }
        datafilewriter::flush();
        EXPECT_FALSE(datafilewriter::waitingBytes(path));
        EXPECT_EQ(datatest::fileBytes(path), steps.last().bytes);
    }
}

/*
 * Checks that keepDamagedCopy keeps one copy for each different content of a damaged file and
 * returns its path, or an empty string when nothing new is kept.
 */
#include "reader/data/DamagedFile.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace
{

class DamagedFileTest : public datatest::DataTest
{
};

} // namespace

TEST_F(DamagedFileTest, EachDifferentDamageGetsACopyOfItsOwn)
{
    const QString path = workFile("booknote.xml");
    ASSERT_TRUE(datatest::writeBytes(path, "<Books"));
    const QString first = keepDamagedCopy(path);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("booknote.xml.damaged-"));
    // The content is unchanged, so no second copy is made; the count of two at the end relies on
    // it.
    EXPECT_EQ(keepDamagedCopy(path), "");

    ASSERT_TRUE(datatest::writeBytes(path, "<Books><Book"));
    const QString second = keepDamagedCopy(path);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(datatest::fileBytes(first), "<Books");
    EXPECT_EQ(datatest::fileBytes(second), "<Books><Book");
    EXPECT_EQ(datatest::fileBytes(path), "<Books><Book");

    ASSERT_TRUE(datatest::writeBytes(path, ""));
    EXPECT_EQ(keepDamagedCopy(path), "");
    // Neither an empty nor a missing file has bytes worth keeping.
    EXPECT_EQ(keepDamagedCopy(workFile("missing.xml")), "");
    EXPECT_EQ(datatest::entriesStartingWith(work(), "booknote.xml.damaged-").size(), 2);
}

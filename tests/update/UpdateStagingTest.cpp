#include "UpdateTestFiles.h"

#include "tests/support/IsolatedEnvironment.h"
#include "update/UpdateStaging.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace updatetest;

class UpdateStagingTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_program = QString::fromStdString(WorkPath("program"));
        ASSERT_TRUE(WriteAll(m_program + "/readme.txt", "old readme"));
        ASSERT_TRUE(WriteAll(m_program + "/web/qvbf.html", "old page"));
    }
    QString m_program;
};

TEST_F(UpdateStagingTest, CommitReplacesFilesAndMakesFolders)
{
    const auto before = Snapshot(m_program);
    {
        UpdateStaging staging(m_program);
        QString error;
        ASSERT_TRUE(staging.create(&error)) << error.toStdString();
        ASSERT_TRUE(WriteAll(staging.stagedPath("readme.txt"), "new readme"));
        ASSERT_TRUE(WriteAll(staging.stagedPath("fonts/a/b.ttf"), "font"));
        ASSERT_TRUE(staging.commit({"readme.txt", "fonts/a/b.ttf"}, &error)) << error.toStdString();
    }
    auto expected = before;
    expected["readme.txt"] = "new readme";
    expected["fonts/"] = {};
    expected["fonts/a/"] = {};
    expected["fonts/a/b.ttf"] = "font";
    EXPECT_EQ(Snapshot(m_program), expected);
}

TEST_F(UpdateStagingTest, AFailedStepPutsEverythingBack)
{
    const auto before = Snapshot(m_program);
    {
        UpdateStaging staging(m_program);
        QString error;
        ASSERT_TRUE(staging.create(&error));
        ASSERT_TRUE(WriteAll(staging.stagedPath("readme.txt"), "new readme"));
        ASSERT_TRUE(WriteAll(staging.stagedPath("new/folder/file"), "new"));
        // "web" is a folder in the program folder: a file cannot take its place.
        ASSERT_TRUE(WriteAll(staging.stagedPath("web"), "not a folder"));
        EXPECT_FALSE(staging.commit({"readme.txt", "new/folder/file", "web"}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(Snapshot(m_program), before);
}

TEST_F(UpdateStagingTest, AFolderLinkCannotLeadOutside)
{
    const QString outside = QString::fromStdString(WorkPath("outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, m_program + "/linked"));
    const auto before = Snapshot(m_program);
    {
        UpdateStaging staging(m_program);
        QString error;
        ASSERT_TRUE(staging.create(&error));
        ASSERT_TRUE(WriteAll(staging.stagedPath("readme.txt"), "new readme"));
        ASSERT_TRUE(WriteAll(staging.stagedPath("linked/evil"), "evil"));
        EXPECT_FALSE(staging.commit({"readme.txt", "linked/evil"}, &error));
    }
    EXPECT_EQ(Snapshot(m_program), before);
    EXPECT_TRUE(QDir(outside).isEmpty());
}

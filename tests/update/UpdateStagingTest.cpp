/*
 * Drives UpdateStaging against a real program folder on disk and judges it by comparing Snapshot
 * maps taken before and after. One group of tests goes through create, stagedPath and commit, and
 * lets the staging object die before the second snapshot. The other group writes a leftover
 * staging folder by hand, with a journal and sometimes owner, previous/ and files/ beside it, and
 * hands the program folder to recoverLeftovers. Every path is built below the fixture's m_program
 * or another WorkPath folder.
 */
#include "UpdateTestFiles.h"

#include "tests/support/IsolatedEnvironment.h"
#include "update/UpdateStaging.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace updatetest;

class UpdateStagingTest : public testsupport::IsolatedTest
{
protected:
    // Gives each test one file at the top and one in a subfolder. A failed ASSERT here is fatal,
    // so googletest skips the test body instead of running it on a half-made folder.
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
        // The inner block ends the staging object's life before the snapshot below. Snapshot lists
        // hidden entries too, so a staging folder still lying in the program folder would appear
        // as an extra key.
        UpdateStaging staging(m_program);
        QString error;
        ASSERT_TRUE(staging.create(&error)) << error.toStdString();
        ASSERT_TRUE(WriteAll(staging.stagedPath("readme.txt"), "new readme"));
        ASSERT_TRUE(WriteAll(staging.stagedPath("fonts/a/b.ttf"), "font"));
        ASSERT_TRUE(staging.commit({"readme.txt", "fonts/a/b.ttf"}, &error)) << error.toStdString();
    }
    auto expected = before;
    expected["readme.txt"] = "new readme";
    // Folders are keys of their own, with a trailing slash and no content, so both levels made for
    // b.ttf must be listed or the maps differ.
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
        // The name that must fail stands last. A commit working in list order has by then replaced
        // readme.txt and made new/folder, and must undo both.
        EXPECT_FALSE(staging.commit({"readme.txt", "new/folder/file", "web"}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(Snapshot(m_program), before);
}

TEST_F(UpdateStagingTest, AFolderLinkCannotLeadOutside)
{
    const QString outside = QString::fromStdString(WorkPath("outside"));
    QDir().mkpath(outside);
    // The link sits in the program folder under the name "linked" and points to the outside
    // folder, so "linked/evil" looks like an inner path but would land outside.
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
    // Needs its own check: Snapshot records a link as its target and does not descend into it, so
    // a file written through the link would not show in the comparison above.
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(UpdateStagingTest, ACommitCutShortIsUndoneByTheNextUpdater)
{
    const auto before = Snapshot(m_program);
    // What an updater killed in the middle of its commit leaves: the journal of the steps begun, the
    // replaced file kept aside, new files and folders in place.
    QProcess ended;
    ended.start("true", QStringList());
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString staging = m_program + "/.update-staging-Ab12Cd";
    ASSERT_TRUE(WriteAll(staging + "/owner", QByteArray::number(ended.processId())));
    // One step per line: its kind, a tab, and a path relative to the program folder. The folder
    // line precedes the file made in it, so fonts is empty, and can be removed, only after
    // fonts/a.ttf is gone.
    ASSERT_TRUE(WriteAll(staging + "/journal",
                         "replaced\treadme.txt\nfolder\tfonts\nnew\tfonts/a.ttf\nreplaced\tweb/qvbf.html\n"));
    // QFile::rename makes no missing folders, so the first try fails while previous/ does not
    // exist; the second makes it and moves the file. The move must come before the new readme.txt
    // is written, or the old text would be lost.
    ASSERT_TRUE(QFile::rename(m_program + "/readme.txt", staging + "/previous/readme.txt") ||
                (QDir().mkpath(staging + "/previous") &&
                 QFile::rename(m_program + "/readme.txt", staging + "/previous/readme.txt")));
    ASSERT_TRUE(WriteAll(m_program + "/readme.txt", "new readme"));
    ASSERT_TRUE(WriteAll(m_program + "/fonts/a.ttf", "font"));
    // The last step was noted but not begun: the old page is still in place.
    ASSERT_TRUE(WriteAll(staging + "/files/web/qvbf.html", "new page"));

    // A staging folder of an updater that still runs is not touched.
    QProcess otherUpdater;
    otherUpdater.start("sleep", {"60"});
    ASSERT_TRUE(otherUpdater.waitForStarted(10000));
    // Read after the start has succeeded, so that the owner file names a living process. The sleep
    // outlasts the recovery and is killed once the snapshot is compared.
    const QByteArray otherPid = QByteArray::number(otherUpdater.processId());
    const QString running = m_program + "/.update-staging-Running";
    ASSERT_TRUE(WriteAll(running + "/owner", otherPid));

    UpdateStaging::recoverLeftovers(m_program);
    auto expected = before;
    // The running updater's folder is the one difference allowed. The Ab12Cd folder, fonts/ and
    // the new readme must all be gone.
    expected[".update-staging-Running/"] = {};
    expected[".update-staging-Running/owner"] = otherPid;
    EXPECT_EQ(Snapshot(m_program), expected);
    otherUpdater.kill();
    otherUpdater.waitForFinished(10000);
    EXPECT_EQ(ReadAll(m_program + "/readme.txt"), "old readme");
    // The journal calls this page replaced, yet previous/ holds no copy of it. Recovery must then
    // leave the page alone, not delete it as if it were the new one.
    EXPECT_EQ(ReadAll(m_program + "/web/qvbf.html"), "old page");
}

TEST_F(UpdateStagingTest, AFinishedCommitIsOnlyCleanedUp)
{
    const QString staging = m_program + "/.update-staging-Done12";
    // The closing "done" line decides the case: without it, the "new" line would have fonts/a.ttf
    // removed as part of an unfinished commit. There is no owner file, and the folder must still
    // be cleaned up.
    ASSERT_TRUE(WriteAll(staging + "/journal", "new\tfonts/a.ttf\ndone\n"));
    ASSERT_TRUE(WriteAll(m_program + "/fonts/a.ttf", "font"));
    UpdateStaging::recoverLeftovers(m_program);
    EXPECT_EQ(ReadAll(m_program + "/fonts/a.ttf"), "font");
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST_F(UpdateStagingTest, AJournalLineNamingAResourcePathTouchesNothingOutside)
{
    // The current folder is where Qt would resolve ":victim".
    const QString current = QString::fromStdString(WorkPath("current"));
    ASSERT_TRUE(WriteAll(current + "/:victim", "kept"));
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back before the checks, whose
    // paths are built from WorkPath.
    ASSERT_TRUE(QDir::setCurrent(current));
    const QString staging = m_program + "/.update-staging-Res123";
    // The same name is tried as a file and as a folder, the two kinds of step that are undone by
    // removal.
    ASSERT_TRUE(WriteAll(staging + "/journal", "new\t:victim\nfolder\t:victim\n"));
    UpdateStaging::recoverLeftovers(m_program);
    QDir::setCurrent(previous);
    EXPECT_EQ(ReadAll(current + "/:victim"), "kept");
    // A refused journal line must not keep the staging folder itself from being removed.
    EXPECT_FALSE(QFileInfo::exists(staging));
}

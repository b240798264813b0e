// The framework's folder choices in the Qt programs: a folder dialog that hands back the chosen folder
// in the system code page, and messages that go where they went before.
#include "reader/common/FolderDialogPrompter.h"

#include "Platform/CodePage.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace
{

// ChooseFolder hands back its answer when it returns, so the dialog has to be operated while that
// call is still running. The fixture therefore arms a timer beforehand, and its ticks find the
// dialog and act on it.
class FolderDialogPrompterTest : public readertest::ReaderTest
{
protected:
    // Acts on the folder dialog once it shows.
    void WhenTheDialogShows(std::function<void(QFileDialog &)> act)
    {
        // Drops the connection made by an earlier call, so that a second use within one test runs
        // only its own action.
        m_poll.disconnect();
        QObject::connect(&m_poll, &QTimer::timeout, [this, act]() {
            for (QWidget *widget : QApplication::topLevelWidgets())
            {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                // The object name tells the prompter's dialog from other top-level widgets. One
                // that is not visible yet is left for the next tick, 20 ms later.
                if (dialog != nullptr && dialog->objectName() == "folderDialog" && dialog->isVisible())
                {
                    // Stopped before the action, so that a tick arriving while it runs cannot
                    // start it a second time.
                    m_poll.stop();
                    act(*dialog);
                    return;
                }
            }
        });
        m_poll.start(20);
    }

    QTimer m_poll;
};

TEST_F(FolderDialogPrompterTest, TheChosenFolderComesBackInTheSystemCodePage)
{
    const QString parent = QString::fromStdString(WorkPath("folders"));
    ASSERT_TRUE(QDir().mkpath(parent + "/书库"));
    platform::RecordingPrompter before;
    platform::Prompter::Install(&before);
    {
        // Construction makes this prompter the current one, and the end of the block brings back
        // the one before it.
        FolderDialogPrompter prompter;
        EXPECT_EQ(&platform::Prompter::Current(), &prompter);
        // Messages are passed on to the prompter that was installed before, which records them
        // here.
        platform::Prompter::Current().ShowMessage("消息", "标题", 0);
        ASSERT_EQ(before.Messages().size(), 1u);
        EXPECT_EQ(before.Messages()[0].caption, "标题");

        QString title;
        QString shownFolder;
        WhenTheDialogShows([&](QFileDialog &dialog) {
            title = dialog.windowTitle();
            shownFolder = dialog.directory().absolutePath();
            dialog.resize(640, 420);
            readertest::saveScreenshot(dialog, "framework-folder-dialog");
            dialog.setDirectory(parent + "/书库");
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        std::string chosen;
        const platform::FolderPrompt prompt{platform::FromUtf8("选择下载文件夹"),
                                            platform::FromUtf8(parent.toStdString()), 5};
        ASSERT_TRUE(platform::Prompter::Current().ChooseFolder(prompt, chosen));
        EXPECT_EQ(title, "选择下载文件夹");
        EXPECT_EQ(shownFolder, parent);
        EXPECT_EQ(chosen, platform::FromUtf8((parent + "/书库").toStdString()));

        WhenTheDialogShows([](QFileDialog &dialog) { dialog.reject(); });
        // A marker value: a cancelled choice returns false and must leave the output string as it
        // was.
        chosen = "untouched";
        EXPECT_FALSE(platform::Prompter::Current().ChooseFolder(prompt, chosen));
        EXPECT_EQ(chosen, "untouched");
    }
    EXPECT_EQ(&platform::Prompter::Current(), &before);
    // The recording prompter lives on this stack frame and must not stay installed after the test
    // ends.
    platform::Prompter::Install(nullptr);
}

} // namespace

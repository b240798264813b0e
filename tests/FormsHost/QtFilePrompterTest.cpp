// The forms host's file dialogs for the parser's system functions: the prompt's filter, mode, name and
// extension set the dialog up, and a chosen file comes back in the system code page.

#include "forms-host/QtFilePrompter.h"
#include "Platform/CodePage.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
// Each table row gives the prompt's bar-separated text and the filter string Qt should get from
// it.
TEST(QtFilePrompterTest, FilterTextsBecomeQtFilters)
{
    // Texts and patterns alternate between bars, and a closing bar adds no empty entry. A text
    // that already shows its pattern, as the Images one does, gets no second pair of brackets, but
    // its semicolons become spaces: "(*.png;*.jpg)" turns into "(*.png *.jpg)". A text with an
    // empty pattern yields no filter.
    const struct
    {
        const char *given;
        const char *expected;
    } cases[] = {
        {"文本文件|*.txt|所有文件|*.*|", "文本文件 (*.txt);;所有文件 (*.*)"},
        {"Images (*.png;*.jpg)|*.png;*.jpg", "Images (*.png *.jpg)"},
        {"", ""},
        {"no pattern|", ""},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(QtFilePrompter::QtFilter(platform::FromUtf8(entry.given)), QString::fromUtf8(entry.expected))
            << entry.given;
}

TEST(QtFilePrompterTest, ThePromptSetsTheDialogUp)
{
    platform::FilePrompt several;
    several.flags = 0x200;
    several.filter = "Text|*.txt|";
    QFileDialog open;
    QtFilePrompter::Configure(open, several);
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    // ExistingFiles lets more than one file be picked, but only files that are there.
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(open.nameFilters(), QStringList{"Text (*.txt)"});

    platform::FilePrompt saving;
    saving.open = false;
    saving.defaultExtension = ".xml";
    saving.fileName = "out\\format.xml";
    QFileDialog save;
    QtFilePrompter::Configure(save, saving);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet, which saving a new file needs.
    EXPECT_EQ(save.fileMode(), QFileDialog::AnyFile);
    // The prompt gives the extension with its dot, while Qt's suffix comes back without it.
    EXPECT_EQ(save.defaultSuffix(), QStringLiteral("xml"));
}

TEST(QtFilePrompterTest, TheDialogShowsSizesInTheFormsWords)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The two sizes fall on either side of 1024: 104 stays in bytes, and 3000 / 1024 = 2.93 is
    // shown as 2.9 KB.
    for (const auto &[name, size] : {std::pair{"封面.png", 104}, std::pair{"目录.pdf", 3000}})
    {
        QFile file(folder.path() + "/" + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    platform::FilePrompt saving;
    saving.open = false;
    saving.fileName = platform::FromUtf8(folder.path().toStdString() + "/封面.png");
    QFileDialog dialog;
    QtFilePrompter::Configure(dialog, saving);
    dialog.setDirectory(folder.path());
    QAbstractProxyModel *shown = dialog.proxyModel();
    ASSERT_NE(shown, nullptr);
    auto *files = qobject_cast<QFileSystemModel *>(dialog.findChild<QFileSystemModel *>());
    ASSERT_NE(files, nullptr);
    const auto sizeShown = [&](const char *name) {
        // Column 1 of QFileSystemModel is the size. The index is mapped to the proxy because the
        // views show the proxy's text, not the file model's.
        const QModelIndex file = files->index(folder.path() + "/" + QString::fromUtf8(name), 1);
        return shown->data(shown->mapFromSource(file), Qt::DisplayRole).toString();
    };
    // QFileSystemModel reads file details in a background thread, so the size may be empty at
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sizeShown("目录.pdf").isEmpty(); }, 10000));
    EXPECT_EQ(sizeShown("封面.png"), QStringLiteral("104 字节"));
    EXPECT_EQ(sizeShown("目录.pdf"), QStringLiteral("2.9 KB"));
}

TEST(QtFilePrompterTest, AChosenFileComesBackAndACancelledDialogGivesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path() + QStringLiteral("/借阅单.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QtFilePrompter prompter;
    const auto answer = [&](bool accept) {
        // ChooseFiles blocks until its dialog ends, so the answer is queued beforehand and runs
        // inside the dialog's event loop.
        QTimer::singleShot(0, [accept, path] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog != nullptr && dialog->isVisible())
                {
                    if (!accept)
                        return dialog->reject();
                    dialog->selectFile(path);
                    // QFileDialog::accept is protected, so it is called by name through the
                    // meta-object.
                    QMetaObject::invokeMethod(dialog, "accept");
                }
        });
    };
    platform::FilePrompt prompt;
    prompt.fileName = platform::FromUtf8(folder.path().toStdString() + "/");
    std::vector<std::string> chosen;
    answer(true);
    ASSERT_TRUE(platform::Prompter::Current().ChooseFiles(prompt, chosen));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(platform::ToUtf8(chosen[0]), path.toStdString());

    // Emptied so that the last check shows the cancelled dialog added nothing.
    chosen.clear();
    answer(false);
    EXPECT_FALSE(platform::Prompter::Current().ChooseFiles(prompt, chosen));
    EXPECT_TRUE(chosen.empty());
}
} // namespace

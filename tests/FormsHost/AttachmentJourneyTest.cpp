// The record form's cover attachment as its user meets it: 下载 puts the file into the download folder
// (under a numbered name when the name is taken), the window keeps answering while the download program
// runs, and the user is told where the file went; 编辑 stores the edited file on the service with its new size, even when the window is
// closed or the page loaded again meanwhile; 删除 removes the cover's rows and 添加 brings a cover again, and
// a database failure is told in Chinese with nothing changed; a location holding the download program's field
// separator starts no program at all.

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/FormControls/FormFileChooser.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "Platform/CodePage.h"
#include "Platform/Prompter.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#ifdef DOWNLOADER_PROGRAM
namespace
{
using journey::HostJourney;

// The save dialog of the test: what it was offered, and the path it answers (empty: cancelled).
std::vector<std::string> g_offered;
std::string g_answer;

bool AnswerFileChoice(const FormFileChoice &choice, std::vector<std::string> &paths)
{
    g_offered.push_back(platform::ToUtf8(choice.initialName));
    if (g_answer.empty())
        return false;
    paths.push_back(platform::FromUtf8(g_answer));
    return true;
}

class AttachmentJourneyTest : public HostJourney
{
protected:
    void SetUp() override
    {
        HostJourney::SetUp();
        downloads = folder.path() + "/downloads";
        ASSERT_TRUE(QDir().mkpath(downloads));
        ASSERT_TRUE(testsupport::SetDesktopDownloadFolder(downloads.toStdString()));
        // The download program waits for the test's word before it starts, so the test sees the window
        // while the program runs.
        go = folder.path() + "/go";
        const QString wrapper = folder.path() + "/downloader.sh";
        WriteScript(wrapper, QStringLiteral("touch '%1/started'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                            "exec '%3' \"$@\"\n")
                                 .arg(folder.path(), go, QStringLiteral(DOWNLOADER_PROGRAM)));
        WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "DownloaderProgram",
                            wrapper.toStdString());
        // The user's editor: it adds a line to the file once the test lets it (the user saves and closes).
        editorGo = folder.path() + "/editor-go";
        const QString editor = folder.path() + "/editor.sh";
        WriteScript(editor, QStringLiteral("touch '%1/editing'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                           "printf 'edited by the user' >> \"$1\"\n")
                                .arg(folder.path(), editorGo));
        ::setenv("DOWNLOADER_OPENER", editor.toUtf8().constData(), 1);
        g_offered.clear();
        g_answer.clear();
        SetFormFileChooser(&AnswerFileChoice);
        platform::Prompter::Install(&prompter);
        // The page's alerts (a failed operation of the control) are read and closed as they come.
        QObject::connect(&alertCloser, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || box->icon() != QMessageBox::Information)
                return;
            alerts.push_back(box->text().toStdString());
            box->accept();
        });
        alertCloser.start(20);
    }
    void TearDown() override
    {
        alertCloser.stop();
        platform::Prompter::Install(nullptr);
        SetFormFileChooser(nullptr);
        ::unsetenv("DOWNLOADER_OPENER");
        testsupport::SetDesktopDownloadFolder("");
        HostJourney::TearDown();
    }

    static void WriteScript(const QString &path, const QString &body)
    {
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\n" + body).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }

    QString StoredFile(const std::string &location) const
    {
        return folder.path() + "/data/" + formsservice::FormsServer::Options().appFolder + "/" +
               QString::fromStdString(location);
    }
    QString StoredCover(const std::string &book) const
    {
        return StoredFile(database->Scalar("SELECT LOCATION FROM SYSTEM_FILE3 WHERE RUID=?", {"F-" + book}).value_or(""));
    }
    static QByteArray Bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::string Value(const std::string &sql, const std::string &key)
    {
        return database->Scalar(sql, {key}).value_or("<none>");
    }
    static QString Link(const char *operation, const std::string &book)
    {
        return QStringLiteral("document.getElementById('_ctrlPart_atCover_%1_F-%2_')")
            .arg(QLatin1String(operation), QString::fromStdString(book));
    }
    bool ShowsLink(FormsHostWindow &window, const char *operation, const std::string &book)
    {
        return QTest::qWaitFor([&] { return Js(window, Link(operation, book) + QStringLiteral("!==null")) == "true"; });
    }
    // Answers the page's next question box with its button that agrees; the box's title goes to titled.
    static void AgreeToTheNextQuestion(QString *asked, QString *titled = nullptr)
    {
        QTimer::singleShot(0, [asked, titled] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            *asked = box->text();
            if (titled != nullptr)
                *titled = box->windowTitle();
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::AcceptRole || box->buttonRole(button) == QMessageBox::YesRole)
                    return button->click();
        });
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const platform::RecordingPrompter::Message &message : prompter.Messages())
            texts.push_back(platform::ToUtf8(message.text));
        texts.insert(texts.end(), alerts.begin(), alerts.end());
        return texts;
    }
    bool Started() const { return QFile::exists(folder.path() + "/started"); }

    QString downloads;
    QString go;
    QString editorGo;
    platform::RecordingPrompter prompter;
    QTimer alertCloser;
    std::vector<std::string> alerts;
};
} // namespace

TEST_F(AttachmentJourneyTest, ACoverDownloadsIntoTheDownloadFolderAndTheUserIsToldWhere)
{
    // An earlier download of another book's cover has the name every cover has.
    QFile earlier(downloads + QStringLiteral("/封面.png"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write("an earlier cover") > 0);
    earlier.close();
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B03"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(ShowsLink(*window, "OpDown", "B03"));
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_atCover_Label_F-B03_').innerText")),
              QStringLiteral("封面.png（%1）").arg(QFile(StoredCover("B03")).size()));
    Shoot(*window, QStringLiteral("journey-record-attachment"));

    // Nobody is asked: the file goes into the download folder, and the name taken there gives way.
    const QString target = downloads + QStringLiteral("/封面 (1).png");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    Click(*window, Link("OpDown", "B03"));
    EXPECT_TRUE(g_offered.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Started(); }, 10000)) << "the download program did not start";

    // While the program runs the window answers: its timers fire and a click into the title is handled.
    const int before = ticks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 5; }));
    Click(*window, QStringLiteral("document.getElementById('edTitle')"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Js(*window, QStringLiteral("document.activeElement && document.activeElement.id")) == "edTitle";
    }));
    EXPECT_FALSE(QFile::exists(target)) << "nothing is downloaded before the program runs";

    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.Messages().empty(); }, 20000)) << "no word of the download";
    EXPECT_EQ(Bytes(target), Bytes(StoredCover("B03")));
    EXPECT_EQ(Bytes(downloads + QStringLiteral("/封面.png")), QByteArray("an earlier cover"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"附件（封面.png）已下载到文件夹：" + downloads.toStdString()});
    EXPECT_EQ(Value("SELECT FILESIZE FROM SYSTEM_FILE3 WHERE RUID=?", "F-B03"),
              std::to_string(QFile(StoredCover("B03")).size()));
}

TEST_F(AttachmentJourneyTest, AnEditedCoverIsStoredOnTheServiceWithItsNewSize)
{
    QFile(go).open(QIODevice::WriteOnly);
    QFile(editorGo).open(QIODevice::WriteOnly);
    const QByteArray original = Bytes(StoredCover("B02"));
    ASSERT_FALSE(original.isEmpty());
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B02"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(ShowsLink(*window, "OpEdit", "B02"));
    // The click returns once the editor has closed and the edit is stored.
    Click(*window, Link("OpEdit", "B02"));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    const QByteArray edited = original + "edited by the user";
    EXPECT_EQ(Bytes(StoredCover("B02")), edited);
    EXPECT_EQ(Value("SELECT FILESIZE FROM SYSTEM_FILE3 WHERE RUID=?", "F-B02"), std::to_string(edited.size()));
    EXPECT_EQ(Value("SELECT ATTACHSIZE FROM SYSTEM_ATTACH3 WHERE RUID=?", "AT-B02"), std::to_string(edited.size()));
    EXPECT_EQ(Bytes(StoredCover("B01")).size(), original.size()) << "another cover changed";
    // The form shows the size that is stored now.
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_atCover_Label_F-B02_').innerText")),
              QStringLiteral("封面.png（%1）").arg(edited.size()));
}

// The user closes the form window, or the page is loaded again, while the editor is still open; the user
// then saves in the editor. The edit reaches the service all the same.
TEST_F(AttachmentJourneyTest, AnEditOutlivesItsWindowAndItsPage)
{
    QFile(go).open(QIODevice::WriteOnly);
    enum class Meanwhile
    {
        CloseTheWindow,
        LoadThePageAgain,
    };
    const std::pair<Meanwhile, std::string> cases[] = {{Meanwhile::CloseTheWindow, "B04"},
                                                       {Meanwhile::LoadThePageAgain, "B05"}};
    for (const auto &[meanwhile, caseBook] : cases)
    {
        const std::string &book = caseBook; // clang before 16 captures no structured binding
        QFile::remove(editorGo);
        QFile::remove(folder.path() + "/editing");
        const QByteArray original = Bytes(StoredCover(book));
        std::unique_ptr<FormsHostWindow> window = OpenRecord(QString::fromStdString(book));
        ASSERT_TRUE(window);
        ASSERT_TRUE(ShowsLink(*window, "OpEdit", book));
        FormsHostWindow *shown = window.get();
        const Meanwhile what = meanwhile;
        bool acted = false;
        // The test runs as the host does, in the application's event loop: closing its last window asks the
        // application to quit.
        QTimer::singleShot(0, [&, shown] { Click(*shown, Link("OpEdit", book)); });
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&, shown, what] {
            if (!acted && QFile::exists(folder.path() + "/editing"))
            {
                acted = true;
                if (what == Meanwhile::CloseTheWindow)
                {
                    shown->close();
                    QCoreApplication::quit();
                }
                else
                {
                    Js(*shown, QStringLiteral("location.reload()"));
                }
                QTimer::singleShot(500, [&] { QFile(editorGo).open(QIODevice::WriteOnly); });
            }
            // Once the edit is stored the loop may end (after the close it ends by itself).
            if (acted && Value("SELECT FILESIZE FROM SYSTEM_FILE3 WHERE RUID=?", "F-" + book) !=
                             std::to_string(original.size()))
                QCoreApplication::quit();
        });
        watcher.start(20);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        deadline.start(30000);
        // Ending the application's loop stops the page engine's timers for the rest of the process (it takes
        // it for the program's end): the suites run in processes of their own under CTest.
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the edit did not end";
        watcher.stop();
        deadline.stop();
        const QByteArray edited = original + "edited by the user";
        EXPECT_EQ(Bytes(StoredCover(book)), edited) << book;
        EXPECT_EQ(Value("SELECT FILESIZE FROM SYSTEM_FILE3 WHERE RUID=?", "F-" + book), std::to_string(edited.size()))
            << book;
        EXPECT_EQ(Value("SELECT ATTACHSIZE FROM SYSTEM_ATTACH3 WHERE RUID=?", "AT-" + book),
                  std::to_string(edited.size()))
            << book;
    }
}

TEST_F(AttachmentJourneyTest, ADeletedCoverLeavesTheAttachmentAndAFailedDeleteChangesNothing)
{
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B06"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(ShowsLink(*window, "OpDelete", "B06"));
    QString asked;
    QString titled;
    AgreeToTheNextQuestion(&asked, &titled);
    Click(*window, Link("OpDelete", "B06"));
    EXPECT_EQ(asked, QStringLiteral("附件删除之后不能恢复，是否继续？"));
    // The question is the program's own, titled as its window.
    EXPECT_EQ(titled, window->windowTitle());
    EXPECT_EQ(Js(*window, Link("OpDelete", "B06") + QStringLiteral("===null")), "true");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=?", "AT-B06"), "0");
    EXPECT_EQ(Value("SELECT REFCOUNT FROM SYSTEM_FILE3 WHERE RUID=?", "F-B06"), "0");
    EXPECT_EQ(Value("SELECT COALESCE(ATTACHSIZE, 0) FROM SYSTEM_ATTACH3 WHERE RUID=?", "AT-B06"), "0");

    // A cover can be added again: the form offers 添加, the file chosen goes up to the service and is the
    // record's cover once 保存 has kept the attachment.
    const QString addLink = QStringLiteral("document.getElementById('_ctrlPart_atCover_OpAdd__')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, addLink + QStringLiteral("!==null")) == "true"; }));
    Shoot(*window, QStringLiteral("journey-record-cover-deleted"));
    const QString added = folder.path() + QStringLiteral("/新封面.png");
    QFile picture(added);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly) && picture.write(QByteArray(321, 'p')) == 321);
    picture.close();
    const std::size_t offeredBefore = g_offered.size();
    g_answer = added.toStdString();
    Click(*window, addLink);
    EXPECT_EQ(g_offered.size(), offeredBefore + 1) << "no file was asked for";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Js(*window, QStringLiteral("document.getElementById('atCover').innerText"))
            .contains(QStringLiteral("新封面.png（321）"));
    })) << Js(*window, QStringLiteral("document.getElementById('atCover').innerText")).toStdString();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_TRUE(saved.count() > 0 || saved.wait(10000));
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    const std::string cover = database
                                  ->Scalar("SELECT F.RUID FROM SYSTEM_FILE3 F JOIN SYSTEM_ATTACH2FILE3 A ON "
                                           "A.FILERUID=F.RUID JOIN BOOKS B ON B.ATTACHRUID=A.ATTACHRUID WHERE "
                                           "B.RUID='B06' AND F.FILENAME=?",
                                           {QStringLiteral("新封面.png").toStdString()})
                                  .value_or("<none>");
    EXPECT_EQ(Value("SELECT FILESIZE || '/' || REFCOUNT FROM SYSTEM_FILE3 WHERE RUID=?", cover), "321/1");
    EXPECT_EQ(Value("SELECT ATTACHSIZE FROM SYSTEM_ATTACH3 WHERE RUID=?", "AT-B06"), "321");
    const QString location = QString::fromStdString(Value("SELECT LOCATION FROM SYSTEM_FILE3 WHERE RUID=?", cover));
    qint64 storedSize = -1;
    for (QDirIterator found(folder.path(), QDir::Files, QDirIterator::Subdirectories); found.hasNext();)
        if (const QString path = found.next(); !location.isEmpty() && path.endsWith("/" + location))
            storedSize = QFileInfo(path).size();
    EXPECT_EQ(storedSize, 321) << location.toStdString();
    Shoot(*window, QStringLiteral("journey-record-cover-added"));

    // The database cannot run the delete: the user reads why in Chinese, and the rows stay.
    const std::unique_ptr<FormsHostWindow> other = OpenRecord(QStringLiteral("B07"));
    ASSERT_TRUE(other);
    ASSERT_TRUE(ShowsLink(*other, "OpDelete", "B07"));
    ASSERT_GE(database->Execute("ALTER TABLE SYSTEM_ATTACH3 RENAME TO SYSTEM_ATTACH3_AWAY"), 0);
    AgreeToTheNextQuestion(&asked);
    Click(*other, Link("OpDelete", "B07"));
    ASSERT_GE(database->Execute("ALTER TABLE SYSTEM_ATTACH3_AWAY RENAME TO SYSTEM_ATTACH3"), 0);
    const std::vector<std::string> told = Messages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("附件（封面.png）没有删除：", 0), 0u) << told[0];
    EXPECT_EQ(told[0].find("SYSTEM_ATTACH3"), std::string::npos) << told[0];
    EXPECT_EQ(Js(*other, Link("OpDelete", "B07") + QStringLiteral("!==null")), "true");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=?", "AT-B07"), "1");
    EXPECT_EQ(Value("SELECT REFCOUNT FROM SYSTEM_FILE3 WHERE RUID=?", "F-B07"), "1");
}

// A server whose file location carries the download program's separator, followed by a folder of its
// choice and "open it afterwards", gets no program started by any of the three links.
TEST_F(AttachmentJourneyTest, ALocationCarryingTheFieldSeparatorStartsNoProgram)
{
    QFile(go).open(QIODevice::WriteOnly);
    QFile(editorGo).open(QIODevice::WriteOnly);
    const QString chosenByServer = folder.path() + "/server-chosen";
    const std::string location = "files/covers/payload.sh\x06" "1\x06" "0\x06" + chosenByServer.toStdString() +
                                 "\x06\x06" "evil.sh";
    ASSERT_EQ(database->Execute("UPDATE SYSTEM_FILE3 SET LOCATION=? WHERE RUID=?", {location, "F-B08"}), 1);
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B08"));
    ASSERT_TRUE(window);
    g_answer = (downloads + QStringLiteral("/cover.png")).toStdString();
    for (const char *operation : {"OpOpen", "OpDown", "OpEdit"})
    {
        ASSERT_TRUE(ShowsLink(*window, operation, "B08")) << operation;
        Click(*window, Link(operation, "B08"));
    }
    QTest::qWait(300);
    EXPECT_FALSE(Started());
    EXPECT_FALSE(QFile::exists(chosenByServer));
    EXPECT_FALSE(QFile::exists(folder.path() + "/editing"));
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files), QStringList{});
    const std::vector<std::string> told = Messages();
    ASSERT_EQ(told.size(), 3u);
    for (const std::string &text : told)
        EXPECT_EQ(text, "附件的文件信息含有不能使用的字符，没有启动下载程序");
    EXPECT_EQ(Value("SELECT LOCATION FROM SYSTEM_FILE3 WHERE RUID=?", "F-B08"), location);
}
#endif

#include "UpdateTestFiles.h"

#include "tests/support/IsolatedEnvironment.h"
#include "update/MainWindow.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace updatetest;

class OfferWindowTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_program = QString::fromStdString(WorkPath("program"));
        ASSERT_TRUE(WriteAll(m_program + "/Orlisk", ReaderStandIn("1.8.2", "old")));
        QFile::setPermissions(m_program + "/Orlisk", QFile::permissions(m_program + "/Orlisk") | QFile::ExeOwner);
    }

    static QByteArray Answer(const QString &version, int count = 1)
    {
        // In a raw string \n stays two characters, which the JSON parser later turns into a line
        // break. The count fills %1 and the version %2.
        return QString(R"({"count":%1,"version":"%2","size":10,"force":false,)"
                       R"("description":"1. 修正了打开部分 PDF 图书时的错误\n2. 书架同步更快，离线阅读更稳定\n)"
                       R"(3. 新增夜间阅读主题","files":[{"FileName":"readme.txt","FileSize":10}]})")
            .arg(count)
            .arg(version)
            .toUtf8();
    }

    QString m_program;
};

TEST_F(OfferWindowTest, OffersOnlyANewerVersion)
{
    struct Case
    {
        QByteArray answer;
        bool offered;
    };
    const Case cases[] = {
        {Answer("1.8.3"), true},     {Answer("1.8.2.0.1"), true}, {Answer("1.8.2"), false},
        {Answer("1.8.2.0"), false},  {Answer("1.8.1"), false},    {Answer("1.8.x"), false},
        {Answer("1.8.3", 0), false}, {"not json", false},         {"{}", false},
    };
    for (const Case &c : cases)
    {
        MainWindow window(c.answer, m_program);
        EXPECT_EQ(window.isOffered(), c.offered) << c.answer.toStdString();
    }
}

TEST_F(OfferWindowTest, NothingIsOfferedWithoutAnInstalledReader)
{
    // Without the program there is no installed version to compare with, so even a newer one is
    // not offered.
    QFile::remove(m_program + "/Orlisk");
    MainWindow window(Answer("1.8.3"), m_program);
    EXPECT_FALSE(window.isOffered());
}

TEST_F(OfferWindowTest, ShowsTheVersionAndTheNotes)
{
    MainWindow window(Answer("1.8.3"), m_program);
    ASSERT_TRUE(window.isOffered());
    window.show();
    EXPECT_EQ(window.size(), QSize(432, 362));
    QStringList labels;
    for (const QLabel *label : window.findChildren<QLabel *>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(QString("1.8.3更新内容")));
    EXPECT_TRUE(labels.contains(QString("升级提醒")));
    const auto notes = window.findChildren<QTextEdit *>();
    // Fatal on purpose, since first() below needs a non-empty list.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first()->toPlainText().startsWith(QString("1. 修正了")));
    EXPECT_EQ(window.findChild<QPushButton *>("updateButton")->text(), QString("立即升级"));
    EXPECT_EQ(window.findChild<QPushButton *>("cancelButton")->text(), QString("取消升级"));

    const QString folder = QString::fromUtf8(PROGRAM_FOLDER) + "/../screenshots/update";
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + "/offer-window.png", "PNG"));
}

TEST(UpdateProgramTest, EndsAtOnceWithoutAnOffer)
{
    const QString program = QString::fromUtf8(PROGRAM_FOLDER) + "/update";
    for (const QStringList &arguments : {QStringList{}, QStringList{"not json"}, QStringList{R"({"count":0})"}})
    {
        QProcess process;
        // Qt's offscreen platform keeps its screen objects until exit.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A leak report at exit would change the exit code that is checked below.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
}

// Where downloads go: the download folder the desktop names in its user folders file (a Chinese desktop's
// "下载"), else the home folder; never the folder the program was started in.

#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace
{
TEST(DownloadFolderTest, TheDesktopsDownloadFolderElseTheHomeFolder)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("下载")));
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("elsewhere/收到的文件")));
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    struct Case
    {
        const char *what;
        QString named;
        QString expected;
    };
    const Case cases[] = {
        {"a Chinese desktop", QStringLiteral("$HOME/下载"), home + QStringLiteral("/下载")},
        {"a folder given whole", home + QStringLiteral("/elsewhere/收到的文件"),
         home + QStringLiteral("/elsewhere/收到的文件")},
        {"a folder that is not there", QStringLiteral("$HOME/Téléchargements"), home},
        {"no user folders file and no Downloads", QString(), home},
    };
    for (const Case &one : cases)
    {
        SCOPED_TRACE(one.what);
        ASSERT_TRUE(testsupport::SetDesktopDownloadFolder(one.named.toStdString()));
        EXPECT_EQ(QString::fromStdString(CLocalAccessPolicy::DownloadFolder()), one.expected);
    }
}
} // namespace

/*
 * Checks that pictures and a style sheet built into the reader can be loaded by their resource
 * paths. Each test calls initReaderResources before it opens a path, so each also works when run
 * alone.
 */
#include "reader/common/ReaderResources.h"

#include <QFile>
#include <QPixmap>
#include <QString>

#include <gtest/gtest.h>

namespace
{

// Pictures the reader's widgets name by path; a path missing from the resources
// leaves a button, mark or background empty without any error.
const char *const kNamedResources[] = {
    ":/image/Resources/image/show_list.png",
    ":/image/Resources/image/show_cover.png",
    ":/image/Resources/image/import.png",
    ":/image/Resources/image/add.png",
    ":/image/Resources/image/class.png",
    ":/image/Resources/image/furl.png",
    ":/image/Resources/image/expand.png",
    ":/image/Resources/image/edit_submit.png",
    ":/image/Resources/image/edit_submit_h.png",
    ":/image/Resources/image/edit_delete.png",
    ":/image/Resources/image/edit_delete_h.png",
    ":/image/Resources/image/itemdel.png",
    ":/image/Resources/image/itemdel_h.png",
    ":/image/Resources/image/itemedit.png",
    ":/image/Resources/image/itemedit_h.png",
    ":/login/Resources/login/weixin.png",
    ":/login/Resources/login/carsi.png",
    ":/login/Resources/login/checkbox.png",
    ":/login/Resources/login/checkbox_h.png",
    ":/login/Resources/login/login.png",
    ":/login/Resources/login/reg_logo.png",
    ":/login/Resources/login/reg_pwd_logo.png",
    ":/login/Resources/login/regsuccess_logo.png",
    ":/login/Resources/login/reset_logo.png",
    ":/login/Resources/login/resetsuccess_logo.png",
};

// QPixmap reports a failed load only by being null. The check does not stop the loop, so one run
// names every path that is missing or cannot be decoded.
TEST(ReaderResourcesTest, EveryNamedPictureLoads)
{
    initReaderResources();
    for (const char *path : kNamedResources)
        EXPECT_FALSE(QPixmap(QString::fromLatin1(path)).isNull()) << path;
}

// The backgrounds must all be 436 by 456 pixels. A picture that fails to load has the size 0 by 0,
// so it is caught here as well.
TEST(ReaderResourcesTest, LoginDialogBackgroundsFillTheDialog)
{
    initReaderResources();
    for (const char *name : {"login", "reg_logo", "reg_pwd_logo", "regsuccess_logo", "reset_logo", "resetsuccess_logo"})
    {
        const QPixmap background(QStringLiteral(":/login/Resources/login/%1.png").arg(QString::fromLatin1(name)));
        EXPECT_EQ(background.size(), QSize(436, 456)) << name;
    }
}

// Looks only for the QComboBox selector, which shows that the sheet is there and has content;
// whether its rules parse or apply is not tested.
TEST(ReaderResourcesTest, InstitutionBoxStyleSheetIsPresent)
{
    initReaderResources();
    QFile style(QStringLiteral(":/qss/login_combox.qss"));
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    EXPECT_TRUE(style.readAll().contains("QComboBox"));
}

} // namespace

// Pictures of PDF pages: copied to the clipboard or saved as a JPEG file from the page's context menu.
#include "reader/shell/MainWindow.h"

#include "reader/view/ReadWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QPixmap>

void MainWindow::on_grapPic_slot(QPixmap picture)
{
    if (picture.isNull())
        return;
    QApplication::clipboard()->setPixmap(picture);
    if (m_readWidget)
        m_readWidget->showToast(QStringLiteral("图片已复制"));
}

void MainWindow::on_savePic_slot(QPixmap picture)
{
    if (picture.isNull() || !m_readWidget)
        return;
    const QString fileName = m_readWidget->askPictureFileName();
    if (fileName.isEmpty())
        return;
    if (!picture.save(fileName, "JPG"))
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("图片无法保存：%1").arg(fileName));
}

/*
 * Runs two modal Qt dialogs over the active window, one for an existing file and one for typed
 * text, each blocking until it is closed. A cancel and an answer that holds nothing look the same
 * to the caller, so one check for an empty string is enough.
 */
#include "BaseLib/FormControls/RichTextAddressDialog.h"

#include "BaseLib/HtmlDOM/HtmlText.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>

namespace richtextdialog
{
std::string AskPictureFile()
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("插入图片"));
    dialog.setObjectName(QStringLiteral("richTextPictureDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"), QStringLiteral("所有文件 (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return htmltext::FromQString(dialog.selectedFiles().first());
}

std::string AskLinkAddress()
{
    const QString start = QStringLiteral("http://");
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("richTextLinkDialog"));
    dialog.setWindowTitle(QStringLiteral("插入链接"));
    dialog.setLabelText(QStringLiteral("链接地址（http:// 或 https:// 开头）："));
    dialog.setTextValue(start);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.resize(420, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return std::string();
    const QString address = dialog.textValue().trimmed();
    return address == start ? std::string() : htmltext::FromQString(address);
}
} // namespace richtextdialog

#pragma once

// The size column of the forms host's file dialogs in the words the form shows sizes in ("104 字节",
// "1.2 KB"), not in Qt's English units of the system locale ("bytes", "KiB").

#include <QIdentityProxyModel>

class FileSizeColumn : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override;
    // The text a file's size is shown as.
    static QString SizeText(qint64 bytes);
};

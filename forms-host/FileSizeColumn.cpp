/*
 * Rewords a single column of a QFileSystemModel for display and hands every other role and column
 * to the base proxy unchanged.
 */
#include "forms-host/FileSizeColumn.h"

#include "BaseLib/FormControls/FormFileText.h"

#include <QFileSystemModel>
#include <QTextCodec>

namespace
{
constexpr int kSizeColumn = 1;
}

QString FileSizeColumn::SizeText(qint64 bytes)
{
    const std::string text = formfiletext::SizeText(bytes);
    return QTextCodec::codecForName("GBK")->toUnicode(text.data(), static_cast<int>(text.size()));
}

QVariant FileSizeColumn::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole && index.column() == kSizeColumn)
        if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
        {
            const QModelIndex source = mapToSource(index);
            // isDir and size take the file model's own indexes, hence the mapping first; folders
            // fall through to the base text.
            if (source.isValid() && !files->isDir(source))
                return SizeText(files->size(source));
        }
    return QIdentityProxyModel::data(index, role);
}

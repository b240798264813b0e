// Fuzz target of the reader's own data files: the bytes are read as the shelf file ("book.xml"), in one
// pass and in pieces, and as a bookmark or note file. Whatever the bytes, reading ends with the content
// or the failure result.
#include "reader/data/BookMark.h"
#include "reader/data/ShelfFileReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace
{
// A folder of the process's own for the mark file, the copies kept of damaged files and the logs.
QTemporaryDir &Folder()
{
    static QTemporaryDir folder;
    return folder;
}

bool Prepare()
{
    if (!Folder().isValid())
        std::abort();
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, Folder().path().toLocal8Bit());
    return true;
}

void ReadShelf(const QByteArray &bytes)
{
    for (int pieces : {1, 2})
    {
        ShelfContent content;
        readShelfXml(bytes, QStringLiteral("未分类"), content, pieces);
    }
}

void ReadMarks(const QByteArray &bytes)
{
    QDir folder(Folder().path());
    const QString path = folder.filePath(QStringLiteral("bookmark.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return;
    }
    BookMark marks;
    marks.setFileName(path);
    if (marks.load() == 0)
    {
        for (const BookMark::Entry &entry : marks.entries())
            marks.takeRecords(entry.bookId, entry.userId, true);
    }
    // The copy a damaged file leaves beside it would pile up over the runs.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool prepared = Prepare();
    (void)prepared;
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    ReadShelf(bytes);
    ReadMarks(bytes);
    return 0;
}

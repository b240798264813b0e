/*
 * Carries out moves, deletions and imports on the shelf document and the shown list together. A
 * record is found by user id and file path, so the same file on another user's shelf is a
 * different record. Moving and deleting return what the caller must report to the service,
 * importing returns the titles for its message. Records must be read before they are removed,
 * which sets the order of steps in deleteBooks.
 */
#include "reader/shell/ShelfActions.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/data/DefaultShelf.h"
#include "reader/shell/AsideFromWindow.h"
#include "reader/shell/BookFiles.h"
#include "reader/shell/PdfTitleAuthor.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/ShelfBookMenu.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ShelfText.h"

#include <QDir>
#include <QFileInfo>

namespace
{

// Where a book imported as a copy into the data folder (as earlier versions did) was copied from:
// "同时删除源文件" removes that file too.
const QString kSourceAttribute = QStringLiteral("sourcepath");

} // namespace

ShelfActions::ShelfActions(DefaultShelf &shelf, ShelfPage &page, const QString &dataRoot)
    : m_shelf(shelf), m_page(page), m_dataRoot(dataRoot)
{
}

QStringList ShelfActions::moveBooks(const QStringList &paths, int categoryIndex)
{
    // Unclassified has an index of its own and is not looked up among the categories. An index
    // that gives no name moves nothing and saves nothing.
    const QString target =
        categoryIndex == kUnclassifiedIndex ? DefaultShelf::kUnclassified : m_shelf.classifyName(categoryIndex);
    QStringList moved;
    if (target.isEmpty())
        return moved;
    for (const QString &path : paths)
    {
        // The check mark goes before the tests below, so a book that stays where it is loses it
        // too.
        m_page.list()->model()->setChecked(m_page.list()->rowOf(path, false), false);
        const QDomNamedNodeMap book = m_shelf.findBook(QStringLiteral("userid"), m_page.userId(), QStringLiteral("filepath"), path);
        if (book.isEmpty() || ShelfBook::fromAttributes(book).classify == target)
            continue;
        m_shelf.setAttribute(book, QStringLiteral("classify"), target);
        // A book without an id is still moved on the shelf, but it is left out of the result, as
        // there is no id to report.
        const QString bookId = ShelfBook::fromAttributes(book).bookId;
        if (!bookId.isEmpty())
            moved.append(bookId);
    }
    m_shelf.save();
    return moved;
}

ShelfActions::Deletion ShelfActions::booksToGiveBack(const QStringList &paths, bool hasSession, bool guest,
                                                     bool borrowMode) const
{
    Deletion deletion;
    // Both lists stay empty here, yet deleteBooks still removes the books from the shelf.
    if (!hasSession || guest)
        return deletion;
    const QString user = m_page.userId();
    for (const QString &path : paths)
    {
        const QDomNamedNodeMap book = m_shelf.findBook(QStringLiteral("userid"), user, QStringLiteral("filepath"), path);
        // Local books and paths without a record have no loan to end. The others all go into one
        // list: two service books and one local PDF in borrow mode give two entries in giveBack
        // and none in release.
        if (book.isEmpty() || ShelfBook::fromAttributes(book).local)
            continue;
        (borrowMode ? deletion.giveBack : deletion.release).append(path);
    }
    return deletion;
}

ShelfActions::Deletion ShelfActions::deleteBooks(const QStringList &paths, bool deleteFiles, bool hasSession, bool guest,
                                                 bool borrowMode)
{
    // Must come before the loop, which removes the records this reads.
    Deletion deletion = booksToGiveBack(paths, hasSession, guest, borrowMode);
    const QString user = m_page.userId();
    for (const QString &path : paths)
    {
        m_page.list()->removeBook(path, false);
        if (deleteFiles)
        {
            const QDomNamedNodeMap book = m_shelf.findBook(QStringLiteral("userid"), user, QStringLiteral("filepath"), path);
            // A path without a record counts as not local, so no source file is deleted for it.
            const bool local = !book.isEmpty() && ShelfBook::fromAttributes(book).local;
            const QString source = local ? attributeValue(book, kSourceAttribute) : QString();
            const BookFilesRemoval removal = deleteBookFiles(path, m_dataRoot);
            if (removal == BookFilesRemoval::FolderNotRemoved)
            {
                // The flag stays set for the whole batch, while the message appears for each
                // folder that fails. The record is removed below all the same.
                deletion.folderNotRemoved = true;
                ReaderPrompter::information(nullptr, QStringLiteral("提示"), QStringLiteral("文件夹删除失败"));
            }
            // An imported PDF lies where the person keeps it, outside the data folder.
            if (local && removal == BookFilesRemoval::Refused)
                deleteImportSource(path);
            if (!source.isEmpty())
                deleteImportSource(source);
        }
        m_shelf.removeBook(QStringLiteral("userid"), user, QStringLiteral("filepath"), path);
    }
    m_page.list()->updateCount();
    return deletion;
}

QStringList ShelfActions::importPdfs(const QStringList &files, int categoryIndex)
{
    m_shelf.load();
    const QString target = categoryIndex >= 0 ? m_shelf.classifyName(categoryIndex) : DefaultShelf::kUnclassified;
    QStringList imported;
    for (const QString &file : files)
    {
        const QFileInfo source(file);
        // The lookups and the new record use this one absolute, native form, so a file chosen
        // again is recognised. On Windows C:/Books/a.pdf becomes C:\Books\a.pdf.
        const QString path = QDir::toNativeSeparators(source.absoluteFilePath());
        const int existing = m_shelf.indexOfLocalFile(path);
        const QDomNamedNodeMap mine =
            m_shelf.findBook(QStringLiteral("userid"), m_page.userId(), QStringLiteral("filepath"), path);
        // Both must hold: a file that is on the shelf for another user only has no record in mine,
        // and goes on to be added for this user.
        if (existing >= 0 && !mine.isEmpty())
        {
            const QString current = ShelfBook::fromAttributes(mine).classify;
            // Only a change between two different named categories is a move: from A to B moves
            // the book. A to A, or unclassified on either side, gives the message and adds no
            // title to the result.
            if (current == DefaultShelf::kUnclassified || target == DefaultShelf::kUnclassified || current == target)
            {
                ReaderPrompter::information(nullptr, QStringLiteral("提示"),
                                            QStringLiteral("《%1》已在书架中。").arg(source.baseName()));
                continue;
            }
            m_shelf.setAttribute(mine, QStringLiteral("classify"), target);
            m_shelf.save();
            m_page.addBook(mine, true);
            imported.append(ShelfBook::fromAttributes(mine).name);
            m_page.list()->scrollToBook(path);
            continue;
        }
        const PdfImport outcome = checkImportablePdf(path);
        // A refused file gets its message and the loop goes on with the next one.
        if (outcome != PdfImport::Pdf)
        {
            ReaderPrompter::warning(nullptr, QStringLiteral("警告"),
                                    outcome == PdfImport::NotPdf
                                        ? QStringLiteral("《%1》不是 PDF 文件，未导入。").arg(source.fileName())
                                        : QStringLiteral("《%1》无法导入。").arg(source.fileName()));
            continue;
        }
        const QString cover = importCoverPath(path, m_dataRoot);
        // The folder has to exist before the thumbnail is written into it.
        QDir().mkpath(QFileInfo(cover).path());
        // The work below holds references to these locals and author is read right after it, so
        // runAsideFromWindow must not return before the work is done.
        QString author;
        // Outside content is drawn off the window thread, which keeps painting meanwhile.
        runAsideFromWindow([&path, &cover, &author] {
            makeCoverThumbnail(path.toUtf8(), cover.toUtf8(), 0);
            author = readPdfTitleAuthor(path).author;
        });
        // Only the last suffix is cut from the title: notes.v2.pdf becomes notes.v2.
        NewShelfRecord record;
        record.filePath = path;
        record.cover = cover;
        // The title is the file's name, as the user knows the file; the author is the one the document states.
        record.name = source.completeBaseName();
        record.info.author = author;
        record.fileSize = sizeText(source.size());
        record.local = true;
        record.category = target;
        record.userId = m_page.userId();
        const QDomNamedNodeMap book = makeShelfRecord(record);
        m_shelf.addBook(book, QString());
        // Saved book by book, before the list shows the book, unlike moveBooks, which saves once
        // at the end.
        m_shelf.save();
        m_page.addBook(book, true);
        imported.append(record.name);
        m_page.list()->scrollToBook(path);
    }
    m_page.list()->updateCount();
    return imported;
}

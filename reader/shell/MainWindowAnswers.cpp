// The service's marks applied to the reading view, and the answers about reading records: what each does
// with the main window's state.
#include "reader/shell/MainWindow.h"

#include "reader/data/Json.h"
#include "reader/data/ServerMarkMerge.h"
#include "reader/data/FileLog.h"
#include "reader/shell/ResponseRules.h"
#include "reader/shell/ShelfController.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"

#include <QStackedWidget>

void MainWindow::applyServerMarks(const QVariantList &entries)
{
    const bool qvbf = readWidget() ? readWidget()->isQvbfBook() : m_currentRecord.value("qvbfflag") == "true";
    const int totalPages = m_currentRecord.value("totalpagecount").toInt();
    QList<MarkRecord> records;
    for (const QVariant &entry : entries)
        records.append(ResponseRules::serverMark(entry.toMap(), qvbf, totalPages));
    if (!readWidget())
    {
        // Without a reading view the records have nowhere to go.
        FileLog::write("10038", QString("server marks %1, no reading view").arg(records.size()).toUtf8());
        return;
    }
    servermarks::applyServerRecords(readWidget()->marks(), records);
    readWidget()->setMarksSynced(true);
    readWidget()->offerLastPosition();
    pdfView()->offerServerPage();
}

void MainWindow::setBookAttribute(const QString &bookId, const QString &name, const QString &value)
{
    if (m_currentRecord.value("bookid") == bookId)
        m_currentRecord.insert(name, value);
    const QDomNamedNodeMap book = shelf().findBook("bookid", bookId, "userid", userId());
    if (book.count() == 0)
        return;
    shelf().setAttribute(book, name, value);
    shelf().save();
}

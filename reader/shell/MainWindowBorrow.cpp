// Book operations of the book in hand (download, borrow, reservation, renewal) as the window sends them,
// and what their answers change in the book's record. Returning and releasing books is the lending desk's.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/SystemHelpers.h"

void MainWindow::editBook(const QString &condition)
{
    const int number = BorrowRequests::conditionOf(condition);
    if (number >= 0)
        m_editCondition = number;
    sendRouted(ServiceRequests::EditBook, BorrowRequests::editBookBody(
                    currentBookId().isEmpty() ? m_currentBookValues.value("bookid") : currentBookId(), condition,
                    ReaderSettings::current().appVersion(), connectionStateText(), QString::fromUtf8(token())));
}

void MainWindow::setCurrentBookAttributes(const QMap<QString, QString> &values)
{
    const QDomNamedNodeMap record = shelf().findBook("userid", userId(), "bookid", currentBookId());
    for (auto it = values.begin(); it != values.end(); ++it)
        m_currentRecord.insert(it.key(), it.value());
    if (record.isEmpty())
        return;
    shelf().setAttributes(record, values);
    shelf().save();
}

void MainWindow::requestBookInfo(bool refresh)
{
    const QString bookId = refresh ? currentBookId() : m_currentBookValues.value("bookid");
    m_bookRequests->requestBookList({bookId}, refresh);
}

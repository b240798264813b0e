#pragma once

// Details of a book in a stand-in service's data folder that the plain library fixture leaves at their
// defaults: its contents (headings and their 1-based pages) and its page count.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QString>

namespace testsupport
{

// Rewrites library.json of the folder; false when the book is not there or the file cannot be written.
inline bool SetServiceBookDetails(const QString &folder, const QString &bookId,
                                  const QList<QPair<QString, int>> &contents, int totalPages)
{
    QFile in(folder + "/library.json");
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QJsonObject library = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    QJsonArray books = library.value("books").toArray();
    bool found = false;
    for (int i = 0; i < books.size(); ++i)
    {
        QJsonObject book = books[i].toObject();
        if (book.value("bookid").toString() != bookId)
            continue;
        QJsonArray catalog;
        for (const auto &[title, page] : contents)
            catalog.append(QJsonObject{{"title", title}, {"page", page}});
        book.insert("catalog", catalog);
        book.insert("totalpage", QString::number(totalPages));
        books[i] = book;
        found = true;
    }
    library.insert("books", books);
    QSaveFile out(folder + "/library.json");
    return found && out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(library).toJson()) > 0 && out.commit();
}

} // namespace testsupport

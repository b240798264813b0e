#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

// What "book.xml" holds, read in one streaming pass: no tree of the whole file is built, only one
// element per book, whose attribute map is the book's handle.
struct ShelfContent
{
    QString version;
    // The sort mode the books are in; a file is read in the order it holds (0).
    int sortMode = 0;
    // Categories in file order: name and time. The unclassified pseudo category is not among them.
    QList<QPair<QString, QString>> classifies;
    // The user each category belongs to, in step with the categories; empty for a category of a file
    // written before categories had owners.
    QStringList classifyOwners;
    QList<QDomNamedNodeMap> books;
    QStringList keys;
    // Hold the books' elements; the content may be made on another thread, as the documents are its own.
    QList<QDomDocument> trees;
};

// Reads the bytes of a shelf file, whose declaration names their encoding. False when they do not parse.
// A large file's books are read in pieces on as many threads (0: as many as the file's size and the
// machine suggest; 1: in one pass); the content is the same as one pass gives. Such a file's first books are read
// before the others and handed to firstBooksRead (on the reading thread) with the file's version and
// categories while the rest are still read; the whole file may still fail to read afterwards.
bool readShelfXml(const QByteArray &bytes, const QString &unclassified, ShelfContent &content, int pieces = 0,
                  const std::function<void(const ShelfContent &)> &firstBooksRead = {});

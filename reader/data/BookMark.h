#pragma once

#include "reader/data/DomDocument.h"

#include <QList>
#include <QVariantMap>

// A document of bookmark or note records, "bookmark.xml" or "booknote.xml", grouped by book and user.
// A record is an attribute map; the document reads only the attributes it matches on (CONTENT, RUID,
// POSITION, START, END, NOTE, CREATE_TIME) and keeps the others as they are. Every operation that edits
// the records of a book takes that book's entry out and appends it again, so the book edited last comes
// last in the file.
class BookMark : public DomDocument
{
public:
    struct Entry
    {
        QString bookId;
        QString userId;
        QList<QDomNamedNodeMap> records;
    };

    BookMark();
    BookMark(const BookMark &) = default;
    BookMark &operator=(const BookMark &) = default;
    ~BookMark();

    void setFileName(const QString &path) override;
    void clear() override;
    // 0, or -1 (and no entries) when the file is missing or does not parse.
    int load() override;
    // 0, or -1 when the file could not be written; the entries stay either way.
    int save() override;
    // The same, the file written behind the caller: only a document without a file name fails (-1); a
    // failed write is logged.
    int saveLater();

    QList<Entry> entries() const { return m_entries; }

    // The records of the first entry of the book and user (none when there is none); unless keep is
    // true that entry leaves the document.
    QList<QDomNamedNodeMap> takeRecords(const QString &bookId, const QString &userId, bool keep);
    // Appends an entry with the records at the end.
    void setRecords(const QString &bookId, const QString &userId, const QList<QDomNamedNodeMap> &records);
    // Appends the record unless one of the book and user already has the same CONTENT.
    void addRecord(const QString &bookId, const QString &userId, const QDomNamedNodeMap &record);

    // Removes the first record whose key attribute is "paragraph_character", or, with a page end other
    // than -1, whose paragraph lies after paragraph and before the page end. Returns its RUID.
    QString removeRecordAt(const QString &bookId, const QString &userId, int paragraph, int character,
                           const QString &key, int pageEnd);
    // Removes the first record whose attribute key equals value. Returns its RUID.
    QString removeRecordBy(const QString &bookId, const QString &userId, const QString &value, const QString &key);
    // Removes the bookmark whose POSITION is the mark's "page", or the note on that page whose END holds
    // the mark's rectangle; saves. Returns the removed record's RUID.
    QString removeRecordByPage(const QString &bookId, const QString &userId, const QVariantMap &mark, bool isBookmark);
    // Removes every entry of the book and user; saves.
    int removeEntry(const QString &bookId, const QString &userId);

    // Sets one attribute of the record at a position: a note that spans the position's paragraph (its
    // paragraph texts compared as texts), or the bookmark whose POSITION is the position.
    void updateRecordAt(const QString &bookId, const QString &userId, const QString &position, const QString &value,
                        const QString &attribute, bool isNote);
    // Changes the page-based note the mark designates: the one with the mark's rectangle gets the mark's
    // "note" as NOTE (or the attribute set to value when the note is empty); one without coordinates
    // whose CONTENT equals value gets the attribute set to the mark as JSON text.
    void updateNote(const QString &bookId, const QString &userId, const QVariantMap &mark, const QString &value,
                    const QString &attribute);
    // Sets the attribute of records[index], renewing CREATE_TIME unless the attribute is CREATE_TIME or
    // RUID, and stores the records as the entry of the book and user.
    void setRecordAttribute(const QString &attribute, const QString &value, QList<QDomNamedNodeMap> records, int index,
                            const QString &bookId, const QString &userId);

private:
    QDomDocument dataTree() const;

    QList<Entry> m_entries;
    QDomDocument m_tree;
};

// The two maps' "top", "left", "bottom" and "right" differ by less than 0.001 each; a missing value
// counts as 0.
bool sameNoteRect(const QVariantMap &first, const QVariantMap &second);

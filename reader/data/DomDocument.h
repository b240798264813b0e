#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QReadWriteLock>
#include <QString>

// The common base of the reader's XML data documents (bookshelf, bookmarks and notes, remembered
// users). It knows the document's file, writes a DOM tree to it as GBK text, and encrypts and decrypts
// the file with the data-file cipher. Every write replaces the file atomically under the data-file lock;
// a write that fails is logged and reported by the result (0 or -1), and the document in memory stays.
//
// Documents are held and copied by value by their owners and never deleted through this base.
class DomDocument
{
public:
    virtual void setFileName(const QString &path);
    virtual void clear() = 0;
    // Encrypts the bytes into the file. Refused (-1, nothing written) when the key cannot be had.
    virtual int saveEncrypted(const QByteArray &plainBytes);
    // Encrypts the file's present plain content in place.
    virtual int encryptFile();
    // Decrypts the file and appends the result to the plain bytes; -1 when the key cannot be had.
    virtual int loadEncrypted();
    virtual int save() = 0;
    virtual int load() = 0;
    // Writes the tree to the file as GBK text, indented by 4, with the XML declaration naming GBK.
    virtual int writePlain(const QDomNode &tree);
    // The same, the file written behind the caller (the document's readers get the new text at once).
    int writePlainLater(const QDomNode &tree);

    QString fileName() const { return m_fileName; }
    QByteArray plainBytes() const { return m_plainBytes; }

    // The folder of the per-user secret from which the key is built; the folder of the document's
    // file unless set.
    void setKeyFolder(const QString &folder) { m_keyFolder = folder; }
    // Builds the key material from the per-user secret: MD5 of the secret followed by MD5 of that
    // digest. False (and nothing added) when the secret can be neither read nor made.
    bool deriveKey();
    QByteArray keyMaterial() const { return m_keyMaterial; }

    // Keeps a writer of any data file and a reader of the shelf file apart.
    static QReadWriteLock &dataFileLock();

protected:
    DomDocument();
    DomDocument(const DomDocument &) = default;
    DomDocument &operator=(const DomDocument &) = default;
    virtual ~DomDocument();

    // Keeps a copy of the document's file when it did not parse, before a fresh document replaces it.
    void keepDamagedFile() const;
    // Reads the whole file; empty when it does not open.
    QByteArray readFileBytes() const;
    // Writes bytes over the file atomically under the data-file lock, logging a failure.
    int replaceFile(const QByteArray &bytes, bool ownerOnly) const;
    // The same on the data-file writer's thread; a failure there is logged.
    int replaceFileLater(const QByteArray &bytes, bool ownerOnly) const;
    // A processing instruction and root element as the data files begin.
    static QDomDocument newDataTree(const QString &rootTag, QDomElement *root);
    // The tree as the data files hold it: GBK text indented by 4 after the declaration naming GBK.
    static QByteArray gbkXmlText(const QDomNode &tree);
    // Parses a data file's bytes, whose declaration names their encoding. False when they do not parse.
    static bool parseXml(const QByteArray &bytes, QDomDocument &tree);
    // The GBK codec of the data files.
    static QTextCodec *gbkCodec();

    QString m_fileName;
    QByteArray m_keyMaterial;
    QByteArray m_plainBytes;
    QString m_keyFolder;
};

// Times in the data files, "yyyy-MM-dd hh:mm:ss" in local time.
inline constexpr const char *kDataTimeFormat = "yyyy-MM-dd hh:mm:ss";
QString currentTimeText();

// The value of an attribute of a map; "" when absent.
QString attributeValue(const QDomNamedNodeMap &map, const QString &name);
// Takes the attribute of that name out of the map and puts a new one with the value in.
void replaceAttribute(QDomNamedNodeMap map, const QString &name, const QString &value);
// A new attribute map of the given attributes, in their order, not tied to any document's tree.
QDomNamedNodeMap makeAttributeMap(const QList<QPair<QString, QString>> &attributes);
// Gives the element every attribute of the map.
void copyAttributes(const QDomNamedNodeMap &map, QDomElement &element);

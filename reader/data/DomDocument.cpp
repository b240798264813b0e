#include "reader/data/DomDocument.h"

#include "reader/data/AtomicFile.h"
#include "reader/data/DamagedFile.h"
#include "reader/data/DataCipher.h"
#include "reader/data/DataFileLog.h"
#include "reader/data/UserSecret.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>

namespace
{

constexpr int kKeyLength = 32;

// Creates the attributes and elements that documents make themselves. It lives as long as the program,
// so nodes handed out never refer to a document that has gone.
QDomDocument &nodeFactory()
{
    static QDomDocument factory(QStringLiteral("nodes"));
    return factory;
}

} // namespace

DomDocument::DomDocument() = default;

DomDocument::~DomDocument() = default;

QReadWriteLock &DomDocument::dataFileLock()
{
    static QReadWriteLock lock;
    return lock;
}

QTextCodec *DomDocument::gbkCodec()
{
    return QTextCodec::codecForName("GBK");
}

void DomDocument::setFileName(const QString &path)
{
    m_fileName = path;
}

bool DomDocument::deriveKey()
{
    if (m_keyMaterial.size() >= kKeyLength)
        return true;
    const QString folder =
        m_keyFolder.isEmpty() && !m_fileName.isEmpty() ? QFileInfo(m_fileName).absolutePath() : m_keyFolder;
    QString error;
    const QByteArray secret = readOrCreateUserSecret(folder, &error);
    if (secret.isEmpty())
    {
        reportDataFileFault(QStringLiteral("no key for %1: %2").arg(m_fileName, error));
        return false;
    }
    const QByteArray digest = QCryptographicHash::hash(secret, QCryptographicHash::Md5);
    m_keyMaterial.append(digest);
    m_keyMaterial.append(QCryptographicHash::hash(digest, QCryptographicHash::Md5));
    return true;
}

QByteArray DomDocument::readFileBytes() const
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int DomDocument::replaceFile(const QByteArray &bytes, bool ownerOnly) const
{
    // A document that was never given a file has nowhere to go; that is not a fault of the disk.
    if (m_fileName.isEmpty())
        return -1;
    QString error;
    bool written = false;
    {
        QWriteLocker locker(&dataFileLock());
        written = writeFileAtomically(m_fileName, bytes, ownerOnly, &error);
    }
    if (written)
        return 0;
    reportDataFileFault(QStringLiteral("cannot save %1: %2").arg(m_fileName, error));
    return -1;
}

int DomDocument::saveEncrypted(const QByteArray &plainBytes)
{
    if (!deriveKey())
    {
        reportDataFileFault(QStringLiteral("%1 is not saved without its key").arg(m_fileName));
        return -1;
    }
    DataCipher cipher(kKeyLength, reinterpret_cast<const unsigned char *>(m_keyMaterial.constData()));
    return replaceFile(cipher.encrypt(plainBytes), true);
}

int DomDocument::encryptFile()
{
    QFile file(m_fileName);
    if (file.open(QIODevice::ReadOnly))
        m_plainBytes = file.readAll();
    return saveEncrypted(m_plainBytes);
}

int DomDocument::loadEncrypted()
{
    if (!deriveKey())
        return -1;
    DataCipher cipher(kKeyLength, reinterpret_cast<const unsigned char *>(m_keyMaterial.constData()));
    m_plainBytes.append(cipher.decrypt(readFileBytes()));
    return 0;
}

int DomDocument::writePlain(const QDomNode &tree)
{
    QByteArray text;
    {
        QTextStream stream(&text, QIODevice::WriteOnly);
        stream.setCodec(gbkCodec());
        tree.save(stream, 4, QDomNode::EncodingFromTextStream);
    }
    return replaceFile(text, false);
}

void DomDocument::keepDamagedFile() const
{
    if (!m_fileName.isEmpty())
        keepDamagedCopy(m_fileName);
}

QDomDocument DomDocument::newDataTree(const QString &rootTag, QDomElement *root)
{
    QDomDocument tree;
    tree.appendChild(
        tree.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version = '1.0' encoding= 'GBK'")));
    *root = tree.createElement(rootTag);
    tree.appendChild(*root);
    return tree;
}

QString attributeValue(const QDomNamedNodeMap &map, const QString &name)
{
    return map.namedItem(name).nodeValue();
}

void replaceAttribute(QDomNamedNodeMap map, const QString &name, const QString &value)
{
    map.removeNamedItem(name);
    QDomAttr attribute = nodeFactory().createAttribute(name);
    attribute.setValue(value);
    map.setNamedItem(attribute);
}

QDomNamedNodeMap makeAttributeMap(const QList<QPair<QString, QString>> &attributes)
{
    // Attributes put in through the map, not through the element, do not refer back to the element,
    // which goes when this function returns.
    QDomNamedNodeMap map = nodeFactory().createElement(QStringLiteral("record")).attributes();
    for (const auto &[name, value] : attributes)
        replaceAttribute(map, name, value);
    return map;
}

void copyAttributes(const QDomNamedNodeMap &map, QDomElement &element)
{
    for (int index = 0; index < map.count(); ++index)
    {
        const QDomNode attribute = map.item(index);
        element.setAttribute(attribute.nodeName(), attribute.nodeValue());
    }
}

QString currentTimeText()
{
    return QDateTime::currentDateTime().toString(QString::fromLatin1(kDataTimeFormat));
}

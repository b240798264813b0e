#include "reader/data/DomDocument.h"

#include "reader/data/AtomicFile.h"
#include "reader/data/DamagedFile.h"
#include "reader/data/DataCipher.h"
#include "reader/data/DataFileLog.h"
#include "reader/data/DataFileWriter.h"
#include "reader/data/UserSecret.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>
#include <QXmlStreamReader>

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
    if (const std::optional<QByteArray> waiting = datafilewriter::waitingBytes(m_fileName))
        return *waiting;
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
    if (datafilewriter::writeNow(m_fileName, bytes, ownerOnly, &error))
        return 0;
    reportDataFileFault(QStringLiteral("cannot save %1: %2").arg(m_fileName, error));
    return -1;
}

int DomDocument::replaceFileLater(const QByteArray &bytes, bool ownerOnly) const
{
    if (m_fileName.isEmpty())
        return -1;
    datafilewriter::writeLater(m_fileName, bytes, ownerOnly);
    return 0;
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

namespace
{

// GBK bytes of the text; a character GBK lacks becomes a character reference, which the XML reader turns
// back into the character. The text must be markup whose non-ASCII characters all stand in attribute
// values or character data.
QByteArray encodeGbkWithReferences(const QString &text, QTextCodec *gbk)
{
    QTextCodec::ConverterState state;
    const QByteArray direct = gbk->fromUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars == 0)
        return direct;
    QByteArray bytes;
    bytes.reserve(direct.size() + 16 * state.invalidChars);
    for (int index = 0; index < text.size();)
    {
        const bool pair = text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate();
        const int length = pair ? 2 : 1;
        QTextCodec::ConverterState single;
        const QByteArray encoded = gbk->fromUnicode(text.constData() + index, length, &single);
        if (single.invalidChars == 0)
            bytes += encoded;
        else
            bytes += "&#x" + QByteArray::number(QStringView(text).mid(index, length).toUcs4().value(0), 16) + ';';
        index += length;
    }
    return bytes;
}

} // namespace

QByteArray DomDocument::gbkXmlText(const QDomNode &tree)
{
    // The tree is written as Unicode text first: the DOM writer would let GBK drop characters it lacks.
    QString text;
    {
        QTextStream stream(&text, QIODevice::WriteOnly);
        stream.setCodec("UTF-8");
        tree.save(stream, 4, QDomNode::EncodingFromTextStream);
    }
    const QString unicodeDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    if (text.startsWith(unicodeDeclaration))
        text.replace(0, unicodeDeclaration.size(), QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>"));
    return encodeGbkWithReferences(text, gbkCodec());
}

bool DomDocument::parseXml(const QByteArray &bytes, QDomDocument &tree)
{
    // The stream reader, unlike the older one, keeps character references beyond the 16-bit range whole.
    QXmlStreamReader reader(bytes);
    return tree.setContent(&reader, false);
}

int DomDocument::writePlain(const QDomNode &tree)
{
    return replaceFile(gbkXmlText(tree), false);
}

int DomDocument::writePlainLater(const QDomNode &tree)
{
    return replaceFileLater(gbkXmlText(tree), false);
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

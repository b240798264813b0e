/*
 * Turns the decrypted XML text into lists of users grouped by login type, and back. For reading,
 * loadEncrypted comes first, then useDecrypted, which makes the plain bytes the XML text, then
 * load, which parses it. Lookups and changes work on the attribute maps in m_groups, and save
 * builds a new XML text from them; until save runs, xmlText() does not show the changes.
 */
#include "reader/data/UserInfo.h"

#include <QTextCodec>

UserInfo::UserInfo() = default;

UserInfo::~UserInfo() = default;

void UserInfo::clear()
{
    m_fileName.clear();
    m_keyMaterial.clear();
    m_plainBytes.clear();
}

int UserInfo::loadEncrypted()
{
    const int result = DomDocument::loadEncrypted();
    // Any result but 0 sets the flag, which load looks at when the text does not parse.
    m_keyRefused = result != 0;
    return result;
}

void UserInfo::useDecrypted()
{
    m_xmlText = m_plainBytes;
}

int UserInfo::load()
{
    // Emptied before parsing, so a failed load leaves no users of an earlier one.
    m_groups.clear();
    QDomDocument tree;
    if (!parseXml(m_xmlText, tree))
    {
        m_xmlText.clear();
        // Without its key the file was not read at all, so it is not damaged.
        if (!m_keyRefused)
            keepDamagedFile();
        return -1;
    }
    // Keeps the parsed document together with the attribute maps taken from it.
    m_tree = tree;
    const QDomElement root = tree.documentElement();
    for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement())
    {
        // An element of another name, or a type that is not a number, gives type 0; save then
        // writes the group as a "User" element with type "0".
        const int type = group.tagName() == QLatin1String("User") ? group.attribute(QStringLiteral("type")).toInt() : 0;
        QList<QDomNamedNodeMap> users;
        // The users' tag names are not looked at; save writes each as "Information".
        for (QDomElement user = group.firstChildElement(); !user.isNull(); user = user.nextSiblingElement())
            users.append(user.attributes());
        m_groups.append({type, users});
    }
    return 0;
}

int UserInfo::save()
{
    QDomElement root;
    QDomDocument tree = newDataTree(QStringLiteral("Users"), &root);
    for (const Group &group : m_groups)
    {
        QDomElement groupElement = tree.createElement(QStringLiteral("User"));
        groupElement.setAttribute(QStringLiteral("type"), QString::number(group.first));
        for (const QDomNamedNodeMap &user : group.second)
        {
            QDomElement userElement = tree.createElement(QStringLiteral("Information"));
            // The attributes are copied into an element of the new tree, so the maps in m_groups
            // stay with their own documents.
            copyAttributes(user, userElement);
            groupElement.appendChild(userElement);
        }
        root.appendChild(groupElement);
    }
    m_xmlText = gbkXmlText(tree);
    return 0;
}

// Adds to the list without emptying it; several groups of the same type are joined in file order.
void UserInfo::usersOfType(int type, QList<QDomNamedNodeMap> &users) const
{
    for (const Group &group : m_groups)
    {
        if (group.first == type)
            users.append(group.second);
    }
}

// Gives the first match in file order, or a null map. Copies of a QDomNamedNodeMap share their
// data, so a change through the returned map reaches the user kept here.
QDomNamedNodeMap UserInfo::findUser(int type, const QString &name, const QString &value) const
{
    QList<QDomNamedNodeMap> users;
    usersOfType(type, users);
    for (const QDomNamedNodeMap &user : users)
    {
        if (attributeValue(user, name) == value)
            return user;
    }
    return {};
}

void UserInfo::clearLast()
{
    for (const Group &group : m_groups)
    {
        for (const QDomNamedNodeMap &user : group.second)
        {
            if (attributeValue(user, QStringLiteral("last")) == QLatin1String("1"))
                replaceAttribute(user, QStringLiteral("last"), QStringLiteral("0"));
        }
    }
}

// Adds an entry without looking for one of the same name. It marks the new user as last but leaves
// the others' marks alone, so clearLast has to run before it, not after, if only this user is to
// carry the mark.
QDomNamedNodeMap UserInfo::saveUser(int type, const QString &userName, const QString &password, bool autoLogin,
                                    bool remember, const QString &ccode)
{
    const QDomNamedNodeMap user = makeAttributeMap({
        {QStringLiteral("username"), userName},
        {QStringLiteral("password"), password},
        {QStringLiteral("auto"), autoLogin ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("remember"), remember ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("last"), QStringLiteral("1")},
        {QStringLiteral("ccode"), ccode},
        {QStringLiteral("token"), QString()},
        {QStringLiteral("borrowmode"), QString()},
    });
    for (Group &group : m_groups)
    {
        if (group.first == type)
        {
            group.second.append(user);
            return user;
        }
    }
    // The first user of a type brings its group with it.
    m_groups.append({type, {user}});
    return user;
}

void UserInfo::setAttributes(const QDomNamedNodeMap &user, const QMap<QString, QByteArray> &attributes)
{
    // The bytes are decoded here because the maps hold Unicode text; setAttribute takes text that
    // is already decoded.
    for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute)
        replaceAttribute(user, attribute.key(), gbkCodec()->toUnicode(attribute.value()));
}

void UserInfo::setAttribute(const QDomNamedNodeMap &user, const QString &name, const QString &value)
{
    replaceAttribute(user, name, value);
}

#pragma once

#include "reader/data/DomDocument.h"

#include <QList>
#include <QMap>
#include <QPair>

// The users remembered on this computer, "info.dat": per login type a list of users (name, password,
// automatic-login and remember flags, which one logged in last, the login dialog's values). The file
// is the encrypted form of an XML text that the document works on in between; its key comes from the
// user's own secret, and without that secret the file is neither read nor written.
class UserInfo : public DomDocument
{
public:
    // A login type and its users, each an attribute map of an "Information" element.
    using Group = QPair<int, QList<QDomNamedNodeMap>>;

    UserInfo();
    UserInfo(const UserInfo &) = default;
    UserInfo &operator=(const UserInfo &) = default;
    ~UserInfo();

    // Empties the file name, the key material and the plain bytes; the users and the XML text stay.
    void clear() override;
    int loadEncrypted() override;
    // The XML text becomes the decrypted bytes.
    void useDecrypted();
    QByteArray xmlText() const { return m_xmlText; }
    // Parses the XML text into the users: 0, or -1 (no users, empty XML text) when it does not parse.
    int load() override;
    // Writes the users into the XML text; the file is written by saveEncrypted(xmlText()).
    int save() override;

    QList<Group> groups() const { return m_groups; }
    void usersOfType(int type, QList<QDomNamedNodeMap> &users) const;
    QDomNamedNodeMap findUser(int type, const QString &name, const QString &value) const;
    void clearLast();
    QDomNamedNodeMap saveUser(int type, const QString &userName, const QString &password, bool autoLogin, bool remember,
                              const QString &ccode);
    // Values are GBK bytes.
    void setAttributes(const QDomNamedNodeMap &user, const QMap<QString, QByteArray> &attributes);
    void setAttribute(const QDomNamedNodeMap &user, const QString &name, const QString &value);

private:
    QByteArray m_xmlText;
    QList<Group> m_groups;
    QDomDocument m_tree;
    bool m_keyRefused = false;
};

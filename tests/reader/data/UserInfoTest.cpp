/*
 * Checks that user records survive the trip from memory to XML text, to an encrypted file and
 * back, and that the file can be read only with the key secret it was written under. The fixture's
 * write() and read() run the steps in their needed order and return the status of the last one, 0
 * for success and -1 for failure. Records are XML attribute maps grouped by user type, so the
 * tests compare attributes rather than objects. The info file lies in the work folder, and
 * setKeyFolder() makes an object take its secret from another folder.
 */
#include "reader/data/UserInfo.h"

#include "reader/data/UserSecret.h"
#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#include <sys/stat.h>

using datatest::attributesOf;

namespace
{

class UserInfoTest : public datatest::DataTest
{
protected:
    QString infoFile() const { return workFile("info.dat"); }

    // The login dialog's order of reading the file.
    static int read(UserInfo &info, const QString &path)
    {
        // clear() comes first so that records from an earlier use of the object cannot pass for
        // loaded ones, and the name is set before loadEncrypted() needs it. Only the result of
        // load() is returned, so a failure in reading or decrypting has to show up there as -1.
        info.clear();
        info.setFileName(path);
        info.loadEncrypted();
        info.useDecrypted();
        return info.load();
    }

    static int write(UserInfo &info)
    {
        // save() has to run before xmlText() is taken, since saveEncrypted() encrypts just the
        // text it is handed and not the records themselves.
        info.save();
        return info.saveEncrypted(info.xmlText());
    }

    static mode_t modeOf(const QString &path)
    {
        // Zeroed so that a failed stat yields mode 0, which can never equal the 0600 the tests
        // expect.
        struct stat status = {};
        ::stat(QFile::encodeName(path).constData(), &status);
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
        return status.st_mode & 0777;
    }
};

} // namespace

TEST_F(UserInfoTest, SavedUsersLoadBackEqualThroughTheEncryptedFile)
{
    UserInfo info;
    info.setFileName(infoFile());
    // The password holds the characters XML has to escape, and the name has to survive the GBK
    // encoding. The types come in the order 0, 2, 0, so the third user must join the first group
    // rather than start a new one.
    info.saveUser(0, "张三", "pass<&>\"word'", true, true, "c01");
    info.saveUser(2, "card-7", "secret", false, true, "");
    info.saveUser(0, "李四", "", false, false, "c02");
    ASSERT_EQ(write(info), 0);

    const QByteArray file = datatest::fileBytes(infoFile());
    // The encrypted data is made of whole 16-byte blocks, and neither a password nor the name of
    // the root element may be readable in it.
    EXPECT_EQ(file.size() % 16, 0);
    EXPECT_FALSE(file.contains("secret"));
    EXPECT_FALSE(file.contains("Users"));
    EXPECT_EQ(modeOf(infoFile()), 0600u);

    UserInfo reread;
    ASSERT_EQ(read(reread, infoFile()), 0);
    ASSERT_EQ(reread.groups().size(), 2);
    EXPECT_EQ(reread.groups()[0].first, 0);
    EXPECT_EQ(reread.groups()[1].first, 2);
    ASSERT_EQ(reread.groups()[0].second.size(), 2);
    // A record has eight attributes. The token and borrowmode are there although saveUser() was
    // given neither, with empty values.
    EXPECT_EQ(attributesOf(reread.groups()[0].second[0]), (QMap<QString, QString>{{"username", "张三"},
                                                                                  {"password", "pass<&>\"word'"},
                                                                                  {"auto", "1"},
                                                                                  {"remember", "1"},
                                                                                  {"last", "1"},
                                                                                  {"ccode", "c01"},
                                                                                  {"token", ""},
                                                                                  {"borrowmode", ""}}));
    // Compares every reread record with its original in memory, which also covers the user with an
    // empty password and the one with an empty ccode.
    for (int group = 0; group < 2; ++group)
    {
        for (int user = 0; user < info.groups()[group].second.size(); ++user)
            EXPECT_EQ(attributesOf(reread.groups()[group].second[user]),
                      attributesOf(info.groups()[group].second[user]));
    }
    EXPECT_TRUE(reread.xmlText().startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Users>"));
    // The name is looked for as GBK bytes, because the text must really be in the encoding its
    // first line declares. The UTF-8 bytes of this source would not match.
    EXPECT_TRUE(reread.xmlText().contains(QTextCodec::codecForName("GBK")->fromUnicode("张三")));
}

TEST_F(UserInfoTest, TheKeySecretIsMadeOnceOwnerOnlyAndReused)
{
    const QString secretFile = workFile(kUserSecretFileName);
    UserInfo info;
    info.setFileName(infoFile());
    // Naming the info file does not make a secret yet; the first write does.
    EXPECT_FALSE(QFileInfo::exists(secretFile));
    info.saveUser(0, "a", "b", false, true, "");
    ASSERT_EQ(write(info), 0);
    const QByteArray secret = datatest::fileBytes(secretFile);
    EXPECT_EQ(secret.size(), 32);
    EXPECT_EQ(modeOf(secretFile), 0600u);
    // Nothing named after the secret with a further suffix may stay behind once it has been made.
    EXPECT_TRUE(datatest::entriesStartingWith(work(), QString(kUserSecretFileName) + ".").isEmpty());

    UserInfo other;
    other.setFileName(infoFile());
    other.saveUser(1, "c", "d", false, true, "");
    ASSERT_EQ(write(other), 0);
    // A second object writing in the same folder has to take the secret that is there. A new one
    // would make files written earlier unreadable.
    EXPECT_EQ(datatest::fileBytes(secretFile), secret);
    EXPECT_EQ(readOrCreateUserSecret(work()), secret);

    // Files of another folder have another secret, so this one's file does not decrypt there.
    QDir().mkpath(workFile("elsewhere"));
    UserInfo stranger;
    stranger.setKeyFolder(workFile("elsewhere"));
    stranger.setFileName(infoFile());
    stranger.loadEncrypted();
    stranger.useDecrypted();
    // The wrong key is reported by load(), the last step, because the decrypted bytes are not the
    // expected XML.
    EXPECT_EQ(stranger.load(), -1);
    EXPECT_NE(readOrCreateUserSecret(workFile("elsewhere")), secret);
}

TEST_F(UserInfoTest, AFileUnderAnotherKeyFailsToParseAndIsKept)
{
    QDir().mkpath(workFile("other"));
    // Writes the file with the secret of another folder, so that the default key meets a
    // well-formed file it cannot decrypt.
    UserInfo foreign;
    foreign.setKeyFolder(workFile("other"));
    foreign.setFileName(infoFile());
    foreign.saveUser(0, "x", "y", false, true, "");
    ASSERT_EQ(write(foreign), 0);
    const QByteArray foreignBytes = datatest::fileBytes(infoFile());

    UserInfo info;
    EXPECT_EQ(read(info, infoFile()), -1);
    // A failed read leaves neither records nor text, so the save further down starts from an empty
    // object.
    EXPECT_TRUE(info.groups().isEmpty());
    EXPECT_TRUE(info.xmlText().isEmpty());
    // The unreadable file is kept byte for byte under a name starting with "info.dat.damaged-".
    // There is exactly one copy, and it has the owner-only mode of the file it came from.
    const QStringList copies = datatest::entriesStartingWith(work(), "info.dat.damaged-");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(datatest::fileBytes(workFile(copies[0])), foreignBytes);
    EXPECT_EQ(modeOf(workFile(copies[0])), 0600u);

    // The next save replaces it with a file this user's key reads.
    info.saveUser(0, "mine", "p", false, true, "");
    ASSERT_EQ(write(info), 0);
    UserInfo reread;
    ASSERT_EQ(read(reread, infoFile()), 0);
    EXPECT_EQ(attributeValue(reread.groups()[0].second[0], "username"), "mine");
}

TEST_F(UserInfoTest, WithoutAKeySecretNothingIsReadOrWritten)
{
    // A folder in place of the secret file: it can be neither read nor made.
    ASSERT_TRUE(QDir().mkpath(workFile(kUserSecretFileName)));
    UserInfo info;
    info.setFileName(infoFile());
    info.saveUser(0, "a", "b", false, true, "");
    // The write fails before the info file is created, so no empty or unencrypted file is left,
    // and the log names the file that had no key.
    EXPECT_EQ(write(info), -1);
    EXPECT_FALSE(QFileInfo::exists(infoFile()));
    EXPECT_TRUE(info.keyMaterial().isEmpty());
    EXPECT_TRUE(todaysLog().contains("no key for " + infoFile()));

    // The 32 bytes are two whole 16-byte blocks, so the length alone is no ground for refusal.
    // Without a key the content cannot be judged: unlike a file under another key, this one gets
    // no damaged copy and keeps its bytes.
    ASSERT_TRUE(datatest::writeBytes(infoFile(), QByteArray(32, 'z')));
    EXPECT_EQ(read(info, infoFile()), -1);
    EXPECT_TRUE(info.groups().isEmpty());
    EXPECT_TRUE(datatest::entriesStartingWith(work(), "info.dat.damaged-").isEmpty());
    EXPECT_EQ(datatest::fileBytes(infoFile()), QByteArray(32, 'z'));

    // A secret of the wrong size is refused too, rather than keying the file with it.
    UserInfo shortSecret;
    QDir().mkpath(workFile("short"));
    // Four bytes where a secret has 32.
    ASSERT_TRUE(datatest::writeBytes(workFile("short/") + kUserSecretFileName, "tiny"));
    shortSecret.setKeyFolder(workFile("short"));
    shortSecret.setFileName(workFile("short/info.dat"));
    EXPECT_EQ(shortSecret.saveEncrypted("<Users/>"), -1);
    EXPECT_FALSE(QFileInfo::exists(workFile("short/info.dat")));
}

TEST_F(UserInfoTest, AMissingFileLoadsNoUsers)
{
    UserInfo info;
    EXPECT_EQ(read(info, infoFile()), -1);
    EXPECT_TRUE(info.groups().isEmpty());
    // The prefix matches both the info file and a damaged copy, so this shows that reading a
    // missing file creates neither.
    EXPECT_TRUE(datatest::entriesStartingWith(work(), "info.dat").isEmpty());
}

TEST_F(UserInfoTest, GroupsUsersByTypeAndKeepsOneLastUser)
{
    UserInfo info;
    // Types 0, 3, 0 give two groups in the order first seen: a and c under type 0, b under type 3.
    // A type not seen before, such as 5 below, goes to the end.
    info.saveUser(0, "a", "1", false, true, "");
    info.saveUser(3, "b", "2", false, true, "");
    info.saveUser(0, "c", "3", false, true, "");
    ASSERT_EQ(info.groups().size(), 2);
    EXPECT_EQ(info.groups()[0].second.size(), 2);
    EXPECT_EQ(info.groups()[1].first, 3);
    info.saveUser(5, "d", "4", false, true, "");
    EXPECT_EQ(info.groups().last().first, 5);

    // Clearing comes before the save, so of the five users in three groups only the new one, e,
    // carries the mark.
    info.clearLast();
    info.saveUser(3, "e", "5", true, false, "");
    int lastUsers = 0;
    for (const UserInfo::Group &group : info.groups())
    {
        for (const QDomNamedNodeMap &user : group.second)
            lastUsers += attributeValue(user, "last") == "1" ? 1 : 0;
    }
    EXPECT_EQ(lastUsers, 1);
    EXPECT_EQ(attributeValue(info.findUser(3, "last", "1"), "username"), "e");
    EXPECT_EQ(attributeValue(info.findUser(0, "username", "c"), "password"), "3");
    // No group has type 4, and the lookup answers with an empty map even though a user c exists
    // under type 0.
    EXPECT_TRUE(info.findUser(4, "username", "c").isEmpty());

    QList<QDomNamedNodeMap> users;
    info.usersOfType(0, users);
    EXPECT_EQ(users.size(), 2);

    // The map shares its nodes with the stored document, so changes made through it show up in a
    // fresh findUser() below.
    const QDomNamedNodeMap user = info.findUser(0, "username", "a");
    // The ccode is handed over as GBK bytes and reads back as text, so the conversion happens
    // while it is stored.
    info.setAttributes(user, {{"token", "t-1"}, {"ccode", QTextCodec::codecForName("GBK")->fromUnicode("北大")}});
    info.setAttribute(user, "borrowmode", "2");
    EXPECT_EQ(attributeValue(info.findUser(0, "username", "a"), "ccode"), "北大");
    EXPECT_EQ(attributeValue(info.findUser(0, "username", "a"), "token"), "t-1");
    // The three values replaced attributes the record already had; the count would be above eight
    // if they had been added.
    EXPECT_EQ(info.findUser(0, "username", "a").count(), 8);
}

TEST_F(UserInfoTest, AGroupWithoutUsersIsKept)
{
    UserInfo info;
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Users><User type=\"4\"/><User type=\"1\">"
                            "<Information username=\"u\"/></User></Users>";
    ASSERT_TRUE(datatest::writeBytes(workFile("plain.xml"), text));
    info.setFileName(workFile("plain.xml"));
    // Encrypts the plain file in place: the same path is then read back through the decrypting
    // steps.
    ASSERT_EQ(info.encryptFile(), 0);
    EXPECT_EQ(read(info, workFile("plain.xml")), 0);
    ASSERT_EQ(info.groups().size(), 2);
    // Groups keep the order of the file, not of their numbers, so type 4 stays before type 1. Its
    // empty element must also survive the save.
    EXPECT_EQ(info.groups()[0].first, 4);
    EXPECT_TRUE(info.groups()[0].second.isEmpty());
    info.save();
    EXPECT_TRUE(info.xmlText().contains("<User type=\"4\"/>"));
}

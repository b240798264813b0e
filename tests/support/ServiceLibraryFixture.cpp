/*
 * Lays out a service's data folder on disk: library.json at the top, book files and their parts
 * under files, cover images under covers. Each book's bytes are written while its JSON entry is
 * built, and library.json, which refers to them by file name, comes last. A failed write therefore
 * returns false before library.json is touched, though files already written stay behind.
 */
#include "tests/support/ServiceLibraryFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testsupport
{

namespace
{

// Replaces the file. A short write counts as failure; empty content succeeds and leaves an empty
// file.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

bool WriteServiceLibrary(const QString &folder, const QList<ServiceBook> &books)
{
    // QFile does not create directories, so both must exist before the first WriteBytes.
    QDir().mkpath(folder + "/files");
    QDir().mkpath(folder + "/covers");
    const QString salt = "test-salt";
    // Lower-case hex SHA-256 of the salt followed by the password. Both members share salt and
    // password, so one digest serves both; the guest entry has neither.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash((salt + kServicePassword).toUtf8(), QCryptographicHash::Sha256).toHex());
    const QJsonArray users{
        QJsonObject{{"uid", kServiceUser}, {"nm", "测试读者"}, {"uruid", "u1"}, {"cusid", "100"},
                    {"ccode", kServiceCustomerCode}, {"tel", "13800000000"}, {"salt", salt},
                    {"passwordSha256", digest}, {"mode", "borrow"}, {"usertype", 1}, {"type", 1}},
        QJsonObject{{"uid", kSecondServiceUser}, {"nm", "第二读者"}, {"uruid", "u2"}, {"cusid", "100"},
                    {"ccode", kServiceCustomerCode}, {"tel", "13900000000"}, {"salt", salt},
                    {"passwordSha256", digest}, {"mode", "borrow"}, {"usertype", 1}, {"type", 1}},
        QJsonObject{{"uid", "IPUSER"}, {"nm", "访客"}, {"uruid", "guest"}, {"cusid", "100"}, {"guest", true},
                    {"mode", "free"}}};
    QJsonArray bookList;
    for (const ServiceBook &book : books)
    {
        // Book "b1" of type 0 becomes b1.ebk with parts b1.ebk.part1, b1.ebk.part2 and so on; type
        // 1 becomes b1.qvbf.
        const QString file = book.bookId + (book.fileType == 1 ? ".qvbf" : ".ebk");
        if (!WriteBytes(folder + "/files/" + file, book.content))
            return false;
        for (int i = 0; i < book.parts.size(); ++i)
            if (!WriteBytes(folder + "/files/" + file + ".part" + QString::number(i + 1), book.parts[i]))
                return false;
        // The page count and file size are stored as strings, and the size covers the base file
        // without its parts.
        QJsonObject entry{{"bookid", book.bookId}, {"bookname", book.title}, {"author", "作者"},
                          {"press", "出版社"}, {"publishdate", "2020.01"}, {"fileType", book.fileType},
                          {"file", file}, {"totalpage", "10"}, {"filesize", QString::number(book.content.size())},
                          {"free", book.free}, {"lendable", book.lendable},
                          {"catalog", QJsonArray{QJsonObject{{"title", "第一章"}, {"page", 1}}}}};
        if (!book.cover.isEmpty())
        {
            entry.insert("cover", book.bookId + ".jpg");
            if (!WriteBytes(folder + "/covers/" + book.bookId + ".jpg", book.cover))
                return false;
        }
        bookList.append(entry);
    }
    const QJsonObject library{
        {"institutions", QJsonArray{QJsonObject{{"libName", "测试图书馆"}, {"libID", "test"},
                                                {"customerCode", kServiceCustomerCode}, {"serverUrl", ""},
                                                {"uniauthurl", ""}, {"loginType", 0}}}},
        {"users", users},
        {"books", bookList},
        {"client", QJsonObject{{"version", "1.0.0"}, {"force", false}}}};
    return WriteBytes(folder + "/library.json", QJsonDocument(library).toJson());
}

} // namespace testsupport

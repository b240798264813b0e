#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace testsupport
{

// A small data folder for the stand-in service: the institution "测试图书馆" (customer code 100), the user
// "reader" with password "secret" (user id "u1", borrow mode), a second member "reader2" with the same
// password (user id "u2"), the guest "IPUSER", and the books given.
struct ServiceBook
{
    QString bookId;
    QString title;
    int fileType = 0;         // 0 container, 1 QVBF
    QByteArray content;       // the book file (container base file)
    QList<QByteArray> parts;  // container part files 1..n
    bool free = false;        // readable without a loan
    bool lendable = true;
    QByteArray cover;         // JPEG bytes; none when empty
};

inline constexpr const char *kServiceUser = "reader";
inline constexpr const char *kServicePassword = "secret";
inline constexpr const char *kSecondServiceUser = "reader2";
inline constexpr int kServiceCustomerCode = 100;

bool WriteServiceLibrary(const QString &folder, const QList<ServiceBook> &books);

} // namespace testsupport

// The second process of the reader's shelf-saving test: saves a large bookshelf again and again, every
// book's "round" attribute flipping between "0" and "1", until it is killed. It says "ready" once the
// first save is on the disk.
//
//   shelf-save-loop BOOK.XML BOOK-COUNT

#include "reader/data/DefaultShelf.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: shelf-save-loop BOOK.XML BOOK-COUNT\n");
        return 2;
    }
    DefaultShelf shelf;
    shelf.setSortMode(-1);
    shelf.setFileName(QString::fromLocal8Bit(argv[1]));
    const int count = std::atoi(argv[2]);
    for (int index = 0; index < count; ++index)
    {
        const QString id = QString::number(100000 + index);
        shelf.addBook(makeAttributeMap({{"bookid", id},
                                        {"userid", "reader-01"},
                                        {"bookname", QStringLiteral("第%1本书 <测试> & \"引号\"").arg(index)},
                                        {"author", QStringLiteral("作者%1").arg(index)},
                                        {"readtime", "2021-03-04 10:00:00"},
                                        {"addtime", "2020-01-01 09:00:00"},
                                        {"classify", QStringLiteral("小说")},
                                        {"round", "0"}}),
                      id);
    }
    for (long round = 0;; ++round)
    {
        for (int index = 0; index < count; ++index)
            shelf.setAttribute(shelf.bookAt(index), "round", QString::number(round % 2));
        if (shelf.save() != 0)
            return 1;
        if (round == 0)
        {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

#include "reader/data/ShelfOrder.h"

#include "reader/data/DomDocument.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <limits>
#include <tuple>

// Read by hand, as thousands of books are sorted while the user waits.
qint64 shelfTimeKey(const QString &text)
{
    constexpr qint64 kNotATime = std::numeric_limits<qint64>::min();
    if (text.size() != 19)
        return kNotATime;
    auto number = [&text](int from, int digits, bool &ok) {
        int value = 0;
        for (int index = from; index < from + digits; ++index)
        {
            const QChar c = text.at(index);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                ok = false;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    auto isDateMark = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('/'); };
    if (!isDateMark(text.at(4)) || !isDateMark(text.at(7)) || text.at(10) != QLatin1Char(' ') ||
        text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return kNotATime;
    bool ok = true;
    const int year = number(0, 4, ok), month = number(5, 2, ok), day = number(8, 2, ok);
    const int hour = number(11, 2, ok), minute = number(14, 2, ok), second = number(17, 2, ok);
    if (!ok || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return kNotATime;
    return ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

bool sortsByTime(int mode)
{
    return mode >= 0 && mode <= 3;
}

namespace
{

struct SortEntry
{
    qint64 time = 0;
    // Among equal times: the key (shorter first, so that numbers come in their order), then the owner;
    // never a value a download or an opening changes, so such a book's tile stays where it was clicked.
    QString key;
    QString user;
};

bool tieBefore(const SortEntry &a, const SortEntry &b)
{
    if (a.key.size() != b.key.size())
        return a.key.size() < b.key.size();
    return std::tie(a.key, a.user) < std::tie(b.key, b.user);
}

} // namespace

std::vector<int> shelfOrder(int count, int mode, const std::function<QString(int, const QString &)> &attribute,
                            const std::function<QString(int)> &key)
{
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    for (size_t position = 0; position < order.size(); ++position)
        order[position] = static_cast<int>(position);
    if (!sortsByTime(mode))
        return order;
    const QString timeName = mode < 2 ? QStringLiteral("readtime") : QStringLiteral("addtime");
    const QString userName = QStringLiteral("userid");
    std::vector<SortEntry> entries(order.size());
    for (int position = 0; position < count; ++position)
    {
        SortEntry &entry = entries[static_cast<size_t>(position)];
        entry.time = shelfTimeKey(attribute(position, timeName));
        entry.key = key(position);
        entry.user = attribute(position, userName);
    }
    // The oldest-first orders are the newest-first ones read backwards, equal times included.
    std::stable_sort(order.begin(), order.end(), [&entries](int a, int b) {
        const SortEntry &first = entries[static_cast<size_t>(a)];
        const SortEntry &second = entries[static_cast<size_t>(b)];
        if (first.time != second.time)
            return first.time > second.time;
        return tieBefore(first, second);
    });
    if (mode == 1 || mode == 3)
        std::reverse(order.begin(), order.end());
    return order;
}

void sortShelfBooks(QList<QDomNamedNodeMap> &books, QStringList &keys, int mode)
{
    if (!sortsByTime(mode) || books.size() != keys.size())
        return;
    const std::vector<int> order = shelfOrder(
        books.size(), mode,
        [&books](int position, const QString &name) { return attributeValue(books[position], name); },
        [&keys](int position) { return keys[position]; });
    const QList<QDomNamedNodeMap> stored = books;
    const QStringList storedKeys = keys;
    for (int position = 0; position < books.size(); ++position)
    {
        books[position] = stored[order[static_cast<size_t>(position)]];
        keys[position] = storedKeys[order[static_cast<size_t>(position)]];
    }
}

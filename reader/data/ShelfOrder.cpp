/*
 * Works out the order of the books as a list of positions and then applies it to the lists
 * themselves. Each time text is turned into one integer, the positions are sorted by these
 * integers with a stable sort, and the books and their keys are rearranged by the same positions,
 * so that they stay in step.
 */
#include "reader/data/ShelfOrder.h"

#include "reader/data/DomDocument.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <limits>

// Read by hand, as thousands of books are sorted while the user waits.
qint64 shelfTimeKey(const QString &text)
{
    // Smaller than the key of any valid date, so books without a readable time come last in
    // newest-first order and first in oldest-first order.
    constexpr qint64 kNotATime = std::numeric_limits<qint64>::min();
    // The fixed length also keeps every index used below within the text.
    if (text.size() != 19)
        return kNotATime;
    auto number = [&text](int from, int digits, bool &ok) {
        int value = 0;
        for (int index = from; index < from + digits; ++index)
        {
            const QChar c = text.at(index);
            // The loop runs on after a wrong character; the caller drops the value once ok is
            // false.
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
    // The parts become decimal digits in a row: "2024-03-05 07:08:09" gives 20240305070809, which
    // needs 64 bits.
    return ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

bool sortsByTime(int mode)
{
    return mode >= 0 && mode <= 3;
}

std::vector<int> shelfOrder(int count, int mode, const std::function<QString(int, const QString &)> &attribute,
                            bool storedReversed)
{
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    for (size_t position = 0; position < order.size(); ++position)
        order[position] = static_cast<int>(position);
    if (!sortsByTime(mode))
        return order;
    // Brings back the stored order first. Equal times stored as A, B, C arrive as C, B, A from an
    // oldest-first sort; turned to A, B, C here, they end as C, B, A again in mode 1 or 3.
    if (storedReversed)
        std::reverse(order.begin(), order.end());
    const QString timeName = mode < 2 ? QStringLiteral("readtime") : QStringLiteral("addtime");
    // The keys are made once per book, so comparisons in the sort parse no text.
    std::vector<qint64> times(order.size());
    for (int position = 0; position < count; ++position)
        times[static_cast<size_t>(position)] = shelfTimeKey(attribute(position, timeName));
    // Newest first, equal times in stored order; the oldest-first orders are these read backwards.
    std::stable_sort(order.begin(), order.end(),
                     [&times](int a, int b) { return times[static_cast<size_t>(a)] > times[static_cast<size_t>(b)]; });
    if (mode == 1 || mode == 3)
        std::reverse(order.begin(), order.end());
    return order;
}

void sortShelfBooks(QList<QDomNamedNodeMap> &books, QStringList &keys, int mode, bool storedReversed)
{
    // One position indexes both lists, so lists of unequal length are left as they are.
    if (!sortsByTime(mode) || books.size() != keys.size())
        return;
    const std::vector<int> order = shelfOrder(
        books.size(), mode,
        [&books](int position, const QString &name) { return attributeValue(books[position], name); }, storedReversed);
    // The old order is kept aside, as the loop overwrites entries it still has to read.
    const QList<QDomNamedNodeMap> stored = books;
    const QStringList storedKeys = keys;
    for (int position = 0; position < books.size(); ++position)
    {
        books[position] = stored[order[static_cast<size_t>(position)]];
        keys[position] = storedKeys[order[static_cast<size_t>(position)]];
    }
}

/*
 * Works out where a page-turning command leads, given a page index, a page count and single- or
 * double-page display. The commands are const: they move nothing themselves but return a Turn,
 * whose outcome tells the caller to go to its page, do nothing or show the message that
 * messageTitle and messageText give. parsePageInput turns typed text into the 1-based number that
 * number() accepts.
 */
#include "reader/view/PageNavigation.h"

#include <QRegularExpression>

PageNavigation::Turn PageNavigation::home() const
{
    if (m_current == 0)
        return {Outcome::AtFirstPage, m_current};
    return moved(0);
}

PageNavigation::Turn PageNavigation::previous() const
{
    if (m_current == 0)
        return {Outcome::AtFirstPage, m_current};
    // A double step back from index 1 would give -1, so it is held at 0.
    return moved(m_double ? qMax(0, m_current - 2) : m_current - 1);
}

PageNavigation::Turn PageNavigation::next() const
{
    if (!m_double && m_current < m_count - 1)
        return moved(m_current + 1);
    // With 5 pages, index 2 leads to index 4, which stands alone on its spread; with 4 pages,
    // index 2 already shows the last two.
    if (m_double && m_current < m_count - 2)
        return moved(m_current + 2);
    return {Outcome::Unchanged, m_current};
}

int PageNavigation::progress() const
{
    if (m_count <= 0)
        return 0;
    // Whole numbers: a floating quotient such as 29 / 100 * 100 falls just short of 29.
    return static_cast<int>(qBound<qint64>(0, (static_cast<qint64>(m_current) + 1) * 100 / m_count, 100));
}

PageNavigation::Turn PageNavigation::end() const
{
    if (m_count <= 0 || m_current == m_count - 1)
        return {Outcome::Unchanged, m_current};
    if (!m_double)
        return moved(m_count - 1);
    if (m_count % 2 == 0)
        return moved(m_count - 2);
    if (m_current >= m_count - 2)
        return {Outcome::Unchanged, m_current};
    return moved(m_count - 1);
}

PageNavigation::Turn PageNavigation::number(int pageNumber) const
{
    if (pageNumber < 1)
        return {Outcome::Unchanged, m_current};
    if (pageNumber <= m_count)
        return moved(pageNumber - 1);
    return {Outcome::BeyondEnd, m_current};
}

int PageNavigation::shownPage() const
{
    if (m_current < m_count)
        return m_current;
    return m_double ? m_count - 1 : 0;
}

QString PageNavigation::messageTitle(Outcome outcome)
{
    return outcome == Outcome::AtFirstPage ? QStringLiteral("首页") : QStringLiteral("提示");
}

QString PageNavigation::messageText(Outcome outcome)
{
    switch (outcome)
    {
    case Outcome::AtFirstPage:
        return QStringLiteral("已经到第一页！");
    case Outcome::BeyondEnd:
        return QStringLiteral("您输入的页码已超出书籍最大页码");
    default:
        return QString();
    }
}

bool parsePageInput(const QString &text, int *pageNumber)
{
    static const QRegularExpression nonDigitFollowed(QStringLiteral("\\D."));
    bool ok = false;
    int value = text.toInt(&ok);
    if (!ok)
        value = 0;
    // toInt accepts a sign, so "+5" would pass as 5; the pattern refuses any non-digit that has a
    // character after it. A number too large for int fails in toInt and is refused as 0.
    if (text.contains(nonDigitFollowed) || value <= 0)
        return false;
    if (pageNumber)
        *pageNumber = value;
    return true;
}

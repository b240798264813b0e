#pragma once

// Page turning of a paginated book, without any widget: where each command leads from the current
// page (0-based; in double-page mode the left page of the spread) and which message it gives instead
// when it cannot move.

#include <QString>

class PageNavigation
{
public:
    enum class Outcome
    {
        Moved,       // go to page
        Unchanged,   // nothing happens, no message
        AtFirstPage, // "已经到第一页！" (title "首页")
        BeyondEnd,   // "您输入的页码已超出书籍最大页码" (title "提示")
    };
    struct Turn
    {
        Outcome outcome = Outcome::Unchanged;
        int page = 0;
    };

    PageNavigation(int currentPage, int pageCount, bool doublePage)
        : m_current(currentPage), m_count(pageCount), m_double(doublePage)
    {
    }

    Turn home() const;
    Turn previous() const;
    Turn next() const;
    Turn end() const;
    // A 1-based page number from the page field.
    Turn number(int pageNumber) const;
    // A wheel turn: towards the reader (delta <= 0) is next, away is previous.
    Turn wheel(int delta) const { return delta <= 0 ? next() : previous(); }
    // The page to show when the current one lies past the end (after a layout with fewer pages).
    int shownPage() const;
    // Whether the right-hand page of the spread exists.
    bool hasRightPage() const { return m_current + 1 < m_count; }
    // The reading progress in whole percent with the current page read: page 1 of 3 is 33, the last
    // page 100; 0 for a book without pages.
    int progress() const;

    static QString messageTitle(Outcome outcome);
    static QString messageText(Outcome outcome);

private:
    Turn moved(int page) const { return {Outcome::Moved, page}; }

    int m_current;
    int m_count;
    bool m_double;
};

// The reading toolbar's page field: a positive whole number, nothing else.
bool parsePageInput(const QString &text, int *pageNumber);

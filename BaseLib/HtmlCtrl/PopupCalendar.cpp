/*
 * Passes dates between a control and the calendar page in a popup. SetDate stores the date and
 * sends it once the page is ready; OnDocumentReady sends one that arrived earlier. A picked day,
 * by click or Enter, goes to the owner's binding value as formatted text, and the window hides.
 */
#include "BaseLib/HtmlCtrl/PopupCalendar.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"

#include <QDate>
#include <QVariantList>

#include <cstdio>

namespace
{
bool ScanPositive(CHtmlElement &cell, const char *name, int &value)
{
    std::string text;
    return cell.GetAttributeValue(name, text) == 0 && std::sscanf(text.c_str(), "%d", &value) == 1 && value > 0;
}
} // namespace

CPopupHtmlCalendar::CPopupHtmlCalendar() = default;

CPopupHtmlCalendar::~CPopupHtmlCalendar() = default;

int CPopupHtmlCalendar::SetDate(const std::string &date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    char first = 0;
    char second = 0;
    // All five conversions must succeed, or the former date stays. "2024-3-5" gives 2024, 3 and 5;
    // "20240305" is read as one number and refused. Any separator passes, and ranges are not
    // checked.
    if (std::sscanf(date.c_str(), "%d%c%d%c%d", &year, &first, &month, &second, &day) != 5)
        return -1;
    m_date = std::array<int, 3>{year, month, day};
    if (m_ready)
        SendDate();
    return 0;
}

void CPopupHtmlCalendar::SendDate()
{
    CHtmlDocument document;
    if (!m_date || GetDocument(document) != 0)
        return;
    std::string answer;
    document.CallScriptFunction("setTheDate", QVariantList{(*m_date)[0], (*m_date)[1], (*m_date)[2]}, answer);
}

void CPopupHtmlCalendar::OnDocumentReady()
{
    CHtmlElement calendar;
    m_ready = GetElementByID("cal", calendar) == 0;
    if (!m_ready)
        return;
    // The callback gets this object as a plain pointer, so the object must outlive the binding.
    calendar.BindEventCallback(GetHandle(), "onclick", &CPopupHtmlCalendar::OnCalendarClick, this);
    SendDate();
}

std::string CPopupHtmlCalendar::FormatPickedDate(int year, int month, int day)
{
    if (year <= 0 || month <= 0 || day <= 0)
        return std::string();
    const auto twoDigits = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    // Year 5 becomes 2005 and 24 becomes 2024, while 101 stays as it is.
    const std::string century = year < 10 ? "200" : year < 100 ? "20" : "";
    return century + std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

bool CPopupHtmlCalendar::OnKeyDown(int key)
{
    constexpr int kEnter = 13;
    constexpr int kEscape = 27;
    constexpr int kLeft = 37;
    constexpr int kUp = 38;
    constexpr int kRight = 39;
    constexpr int kDown = 40;
    if (key == kEscape)
    {
        hide();
        return true;
    }
    QDate marked = m_date ? QDate((*m_date)[0], (*m_date)[1], (*m_date)[2]) : QDate();
    // A stored date such as 2024-2-30 is not valid either, so both it and a missing date fall back
    // on today, also for Enter.
    if (!marked.isValid())
        marked = QDate::currentDate();
    if (key == kEnter)
    {
        if (auto *owner = dynamic_cast<CHtmlCtrl *>(GetOwner()))
            owner->SetBindingValue(FormatPickedDate(marked.year(), marked.month(), marked.day()), nullptr);
        hide();
        return true;
    }
    const int days = key == kLeft ? -1 : key == kRight ? 1 : key == kUp ? -7 : key == kDown ? 7 : 0;
    if (days == 0)
        return false;
    // QDate carries over month ends: Left on 2024-03-01 gives 2024-02-29. The owner's value stays
    // unchanged until Enter.
    marked = marked.addDays(days);
    m_date = std::array<int, 3>{marked.year(), marked.month(), marked.day()};
    if (m_ready)
        SendDate();
    return true;
}

void CPopupHtmlCalendar::OnCalendarClick(CHtmlEventObj *event, void *data)
{
    auto *self = static_cast<CPopupHtmlCalendar *>(data);
    CHtmlElement cell;
    std::string tag;
    // Clicks outside a day cell, or on a cell without all three positive numbers, leave the
    // calendar open.
    if (event == nullptr || event->GetSrcElement(cell) != 0 || cell.GetTagName(tag) != 0 || !EqualsNoCase(tag, "td"))
        return;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ScanPositive(cell, "year", year) || !ScanPositive(cell, "month", month) || !ScanPositive(cell, "day", day))
        return;
    if (auto *owner = dynamic_cast<CHtmlCtrl *>(self->GetOwner()))
        owner->SetBindingValue(FormatPickedDate(year, month, day), nullptr);
    self->hide();
}

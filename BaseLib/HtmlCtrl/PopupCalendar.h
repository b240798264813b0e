#pragma once

// CPopupHtmlCalendar: the calendar page of a date control in a popup window. The page shows the month of
// the date it is given through its script function "setTheDate"(year, month, day); a click on a day cell
// (a "td" with "year", "month" and "day" attributes inside the element "cal") sets the owner control's
// value to "yyyy-MM-dd" and hides the window.

#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"

#include <array>
#include <optional>
#include <string>

class CHtmlEventObj;

class CPopupHtmlCalendar : public CPopupHtmlWnd
{
public:
    CPopupHtmlCalendar();
    ~CPopupHtmlCalendar() override;

    // A date written as number, separator, number, separator, number goes to the page, now or once it has
    // loaded; 0 when it was read, -1 (nothing happens) otherwise.
    int SetDate(const std::string &date);
    // The text a day cell stands for: the year with "20" or "200" before two or one digits, then the month
    // and day with two digits each; empty unless all three are above 0.
    static std::string FormatPickedDate(int year, int month, int day);
    // A key the owner's input heard while the calendar shows (page key codes): the arrows move the marked
    // day by a day or a week (from today when none is marked), Enter picks the marked day, Escape closes
    // the calendar. True when the key was the calendar's.
    bool OnKeyDown(int key);

protected:
    void OnDocumentReady() override;

private:
    static void OnCalendarClick(CHtmlEventObj *event, void *data);
    void SendDate();

    bool m_ready = false;
    std::optional<std::array<int, 3>> m_date;
};

#pragma once

// What the form input control tests share: the control page fixture with these types registered, points
// of a page to click at, and our own calendar page, which the system serves as a framework page.

#include "BaseLib/FormControls/FormInputCtrlTypes.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QPoint>
#include <QWebFrame>
#include <QWebPage>

namespace formctrltest
{
// The calendar: "setTheDate" shows the month of the date it is given; each day cell carries the year as
// it was given (a two-digit year stays two digits), the month and the day.
inline const char *const kCalendarPage = R"(<html><head><style>
body { margin: 0; font-size: 13px; font-family: sans-serif; background: white; }
#title { text-align: center; font-weight: bold; padding: 4px; }
#cal { border-collapse: collapse; width: 100%; }
#cal th { background: #e8e8e8; font-weight: normal; padding: 3px; }
#cal td { text-align: center; padding: 4px; cursor: pointer; }
#cal td.chosen { background: #3875d7; color: white; }
</style><script>
var lastSetDate = null;
function setTheDate(y, m, d) {
  lastSetDate = [y, m, d];
  var full = y < 100 ? 2000 + y : y;
  var table = document.getElementById('cal');
  while (table.rows.length) table.deleteRow(0);
  document.getElementById('title').innerHTML = full + '年' + m + '月';
  var names = ['日', '一', '二', '三', '四', '五', '六'];
  var head = table.insertRow(-1);
  for (var i = 0; i < 7; i++) { var th = document.createElement('th'); th.innerHTML = names[i]; head.appendChild(th); }
  var start = new Date(full, m - 1, 1).getDay();
  var days = new Date(full, m, 0).getDate();
  var row = table.insertRow(-1);
  for (var s = 0; s < start; s++) row.insertCell(-1);
  for (var day = 1; day <= days; day++) {
    if (row.cells.length == 7) row = table.insertRow(-1);
    var cell = row.insertCell(-1);
    cell.setAttribute('year', y); cell.setAttribute('month', m); cell.setAttribute('day', day);
    cell.innerHTML = day;
    if (day == d) cell.className = 'chosen';
  }
}
</script></head><body><div id="title"></div><table id="cal"></table></body></html>)";

inline const char *const kCalendarPath = "/format/system/public/Calendar.htm";

// The centre of the first element the selector finds, in the page's coordinates.
inline QPoint CenterOf(QWebFrame *frame, const QString &selector)
{
    const QVariantList box =
        frame
            ->evaluateJavaScript(QStringLiteral("(function(){var e=document.querySelector('%1');if(!e)return [-1,-1];"
                                                "var r=e.getBoundingClientRect();"
                                                "return [r.left+r.width/2, r.top+r.height/2];})()")
                                     .arg(selector))
            .toList();
    return QPoint(box.value(0).toInt(), box.value(1).toInt());
}

class FormCtrlTest : public ctrltest::ControlPageTest
{
protected:
    void LoadFormPage(const char *html)
    {
        LoadPage(html);
        RegisterFormInputCtrlTypes();
    }
    void TearDown() override
    {
        for (const RefPtr<CHtmlCtrl> &control : made)
            control->DetachAllEvents();
        made.clear();
        ControlPageTest::TearDown();
    }
    template <class T = CHtmlCtrl> RefPtr<T> Make(CExtendData *format)
    {
        RefPtr<T> control = CreateAs<T>(format);
        if (control)
            made.push_back(KeepRef<CHtmlCtrl>(control.Get()));
        return control;
    }
    std::string Binding(CHtmlCtrl &control)
    {
        std::string text;
        control.GetBindingValue(text);
        return text;
    }
    QVariant Run(const QString &script) { return page.Run(script); }
    QPoint Center(const QString &selector) { return CenterOf(page.Frame(), selector); }

    std::vector<RefPtr<CHtmlCtrl>> made;
};
} // namespace formctrltest

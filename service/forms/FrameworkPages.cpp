#include "service/forms/FrameworkPages.h"

#include "Platform/CodePage.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <string>

namespace formsservice
{
namespace
{
const char kPublic[] = "format/system/public/";
const char kRelease[] = "format/release/format1/";

// Shared by the pages: their look, and reading the page's address parameters (names without case; a
// value the framework encoded byte by byte, which is not UTF-8, is kept as it came).
const char kStyle[] = R"P(body { margin: 8px; font-size: 13px; font-family: "WenQuanYi Micro Hei", sans-serif; background: #f4f6fa; }
button { font: inherit; min-width: 64px; margin-left: 6px; }
select, input { font: inherit; }
td { padding: 3px 6px; }
.buttons { text-align: right; padding-top: 10px; }
)P";

const char kParameterScript[] = R"P(function param(name) {
  var parts = location.search.substring(1).split('&');
  for (var i = 0; i < parts.length; ++i) {
    var at = parts[i].indexOf('=');
    if (at < 0 || parts[i].substring(0, at).toLowerCase() != name.toLowerCase()) continue;
    var value = parts[i].substring(at + 1).replace(/\+/g, ' ');
    try { return decodeURIComponent(value); } catch (e) { return unescape(value); }
  }
  return '';
}
)P";

// How a dialog page ends: the dialog reads GetEndDialogID (1 confirmed, 2 cancelled) and, when confirmed,
// the text members of GetReturnValue.
const char kDialogScript[] = R"P(var endID = 2, answer = {};
function GetEndDialogID() { return endID; }
function GetReturnValue() { return answer; }
function endDialog(id, values) { endID = id; answer = values || {}; window.close(); }
)P";

std::string Page(const char *title, const std::string &style, const std::string &script, const std::string &body)
{
    return std::string("<html><head><meta charset=\"gbk\"><title>") + title + "</title><style>" + kStyle + style +
           "</style><script>" + kParameterScript + script + "</script></head><body>" + body + "</body></html>";
}

// The calendar of a date box: the box calls setTheDate(year, month, day) with its value; a click on a day
// cell of "cal" (its attributes year, month and day) picks that day.
std::string CalendarPage()
{
    const char style[] = R"P(html { height: 100%; }
body { margin: 0; background: #ffffff; height: 100%; box-sizing: border-box; border: 1px solid #8da2c0; }
#cal { width: 288px; margin: 4px; }
#cal table { width: 100%; border-collapse: collapse; }
#cal .head th { color: #23406e; font-size: 14px; padding: 4px 0; }
#cal .head button { min-width: 28px; margin: 0; }
#cal .week th { color: #555; font-weight: normal; border-bottom: 1px solid #b8c4d6; padding: 4px 0; }
#cal td { text-align: center; height: 30px; padding: 0; cursor: default; }
#cal td:hover { background: #dce6f7; }
#cal td.other { color: #aaa; }
#cal td.picked { background: #3875d7; color: #fff; }
#cal td.today { font-weight: bold; }
#cal td.goToday { color: #23406e; height: 26px; }
)P";
    const char script[] = R"P(var shownYear, shownMonth, picked = null;
function setTheDate(year, month, day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return;
  picked = {y: year, m: month, d: day};
  show(year, month);
}
function cell(date, kind) {
  var td = document.createElement('td');
  td.setAttribute('year', date.getFullYear());
  td.setAttribute('month', date.getMonth() + 1);
  td.setAttribute('day', date.getDate());
  td.className = kind;
  td.textContent = date.getDate();
  return td;
}
function show(year, month) {
  shownYear = year; shownMonth = month;
  document.getElementById('caption').textContent = year + '\u5e74' + month + '\u6708';
  var body = document.getElementById('days');
  while (body.rows.length) body.deleteRow(0);
  var first = new Date(year, month - 1, 1), now = new Date();
  var day = new Date(year, month - 1, 1 - first.getDay());
  for (var week = 0; week < 6; ++week) {
    var row = body.insertRow(-1);
    for (var i = 0; i < 7; ++i, day = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1)) {
      var kind = day.getMonth() == month - 1 ? '' : 'other';
      if (picked && day.getFullYear() == picked.y && day.getMonth() + 1 == picked.m && day.getDate() == picked.d)
        kind += ' picked';
      if (day.toDateString() == now.toDateString()) kind += ' today';
      row.appendChild(cell(day, kind));
    }
  }
}
function step(months) {
  var date = new Date(shownYear, shownMonth - 1 + months, 1);
  show(date.getFullYear(), date.getMonth() + 1);
}
window.onload = function () {
  var now = new Date();
  if (shownYear === undefined) show(now.getFullYear(), now.getMonth() + 1);
  var today = document.getElementById('today');
  today.setAttribute('year', now.getFullYear());
  today.setAttribute('month', now.getMonth() + 1);
  today.setAttribute('day', now.getDate());
};
)P";
    const char body[] = R"P(<div id="cal">
<table class="head"><tr><th><button type="button" title="上一年" onclick="step(-12)">&laquo;</button><button type="button" title="上个月" onclick="step(-1)">&lsaquo;</button></th>
<th id="caption"></th>
<th><button type="button" title="下个月" onclick="step(1)">&rsaquo;</button><button type="button" title="下一年" onclick="step(12)">&raquo;</button></th></tr></table>
<table><thead><tr class="week"><th>日</th><th>一</th><th>二</th><th>三</th><th>四</th><th>五</th><th>六</th></tr></thead>
<tbody id="days"></tbody>
<tfoot><tr><td id="today" class="goToday" colspan="7">今天</td></tr></tfoot></table>
</div>)P";
    return Page("日历", style, script, body);
}

// The sort dialog of a record set: up to three fields, each ascending ("0") or descending ("1"), chosen
// from orderFields ("FIELD|名称、FIELD|名称"); confirmed it returns primaryField, primaryOrderType,
// secondaryField, secondaryOrderType, thirdField and thirdOrderType.
std::string OrderPage()
{
    const char style[] = "select.field { width: 180px; }\n";
    const char script[] = R"P(var levels = ['primary', 'secondary', 'third'];
window.onload = function () {
  var fields = param('orderFields').split('\u3001');
  for (var l = 0; l < levels.length; ++l) {
    var list = document.getElementById(levels[l] + 'Field');
    list.options.add(new Option('\uff08\u65e0\uff09', ''));
    for (var i = 0; i < fields.length; ++i) {
      var bar = fields[i].indexOf('|');
      if (!fields[i]) continue;
      var name = bar < 0 ? fields[i] : fields[i].substring(0, bar);
      var caption = bar < 0 ? name : fields[i].substring(bar + 1);
      list.options.add(new Option(caption || name, name));
    }
    list.value = param(levels[l] + 'Field');
    if (list.selectedIndex < 0) list.value = '';
    document.getElementById(levels[l] + 'OrderType').value = param(levels[l] + 'OrderType') == '1' ? '1' : '0';
  }
};
function confirmOrder() {
  var values = {};
  for (var l = 0; l < levels.length; ++l) {
    values[levels[l] + 'Field'] = document.getElementById(levels[l] + 'Field').value;
    values[levels[l] + 'OrderType'] = document.getElementById(levels[l] + 'OrderType').value;
  }
  endDialog(1, values);
}
)P";
    std::string rows;
    for (const auto &[level, caption] : {std::pair{"primary", "第一排序"}, std::pair{"secondary", "第二排序"},
                                         std::pair{"third", "第三排序"}})
        rows += std::string("<tr><td>") + caption + "</td><td><select class=\"field\" id=\"" + level +
                "Field\"></select></td><td><select id=\"" + level +
                "OrderType\"><option value=\"0\">升序</option><option value=\"1\">降序</option></select></td></tr>";
    return Page("排序", style, std::string(kDialogScript) + script,
                "<table id=\"orderTable\">" + rows +
                    "</table><div class=\"buttons\"><button type=\"button\" id=\"btnOK\" onclick=\"confirmOrder()\">"
                    "确定</button><button type=\"button\" id=\"btnCancel\" onclick=\"endDialog(2)\">取消</button></div>");
}

// The context menu: the menu window writes one row per item into "MainTable" and sizes the text column
// through the cell "itemWidth"; the classes give the rows their look.
std::string ContextMenuPage()
{
    const char style[] = R"P(body { margin: 0; background: #ffffff; overflow: hidden; }
#MainTable { border: 1px solid #8da2c0; border-collapse: collapse; background: #ffffff; cursor: default; }
#MainTable td { padding: 0; height: 24px; white-space: nowrap; }
.menuItemIcon { width: 22px; background: #eef3fb; }
.menuItemSep { width: 4px; background: #ffffff; }
.menuItem { padding: 0 8px !important; }
.selectedMenuItemIcon, .selectedMenuItemSep, .selectedMenuItem, .selectedMenuItemDropdown { background: #3875d7; color: #ffffff; }
.selectedMenuItem { padding: 0 8px !important; }
.menuSepRow td { height: 5px !important; font-size: 1px; border-bottom: 1px solid #c8d3e3; }
#MainTable tr.widthRow td { height: 0; }
)P";
    // The first row only carries the width of the text column: it takes no height above the items.
    return Page("菜单", style, "",
                "<table id=\"MainTable\" cellspacing=\"0\" cellpadding=\"0\"><tr class=\"widthRow\" "
                "style=\"height:0\"><td></td><td></td>"
                "<td id=\"itemWidth\" style=\"height:0\"></td><td style=\"width:18px\"></td></tr></table>");
}

// The drop-down menu shown in a frame: the page's own format (written with the demonstration's formats)
// gives it a parser, which joins the menu control and puts the items of its menu into "menuItems".
std::string DropDownMenuPage()
{
    const char style[] = R"P(body { margin: 0; background: #ffffff; cursor: default; }
#menuItems > * { padding: 4px 12px; white-space: nowrap; }
#menuItems > *:hover { background: #3875d7; color: #ffffff; }
)P";
    return Page("菜单", style, "",
                "<div id=\"menuItems\"></div><object id=\"FormatLoader\" style=\"display:none\" "
                "ctrlFmtURL=\"../format2/SYSTEM_DROPDOWNMENU.xml\"></object>");
}

// The colour choice of a rich-text box: SelRGB is the colour it starts from ("#ffffff"; a "#" in the
// address makes it the page's fragment); confirmed, the page returns the colour as "#rrggbb".
std::string SelectColorPage()
{
    const char style[] = R"P(#palette { margin: 0 auto; }
#palette td { width: 24px; height: 16px; padding: 0; border: 1px solid #ffffff; cursor: default; }
#palette td:hover { border-color: #000000; }
#preview { width: 80px; height: 26px; border: 1px solid #808080; display: inline-block; vertical-align: middle; }
)P";
    const char script[] = R"P(var chosen = '#000000';
function choose(color) {
  chosen = color;
  document.getElementById('preview').style.background = color;
  document.getElementById('code').value = color;
}
window.onload = function () {
  var start = param('SelRGB') || location.hash.split('&')[0];
  var palette = document.getElementById('palette');
  var steps = ['00', '33', '66', '99', 'cc', 'ff'];
  for (var r = 0; r < 6; ++r)
    for (var g = 0; g < 6; ++g) {
      var row = r * 6 + g, line = palette.rows[row % 18] || palette.insertRow(-1);
      for (var b = 0; b < 6; ++b) {
        var td = line.insertCell(-1), color = '#' + steps[r] + steps[g] + steps[b];
        td.style.background = color;
        td.setAttribute('color', color);
        td.onclick = function () { choose(this.getAttribute('color')); };
      }
    }
  choose(/^#[0-9a-fA-F]{6}$/.test(start) ? start.toLowerCase() : '#000000');
};
function confirmColor() {
  var typed = document.getElementById('code').value;
  returnValue = /^#[0-9a-fA-F]{6}$/.test(typed) ? typed.toLowerCase() : chosen;
  window.close();
}
)P";
    return Page("选择颜色", style, script,
                "<table id=\"palette\" cellspacing=\"0\"></table><p>颜色：<span id=\"preview\"></span> "
                "<input id=\"code\" size=\"8\"></p><div class=\"buttons\"><button type=\"button\" id=\"btnOK\" "
                "onclick=\"confirmColor()\">确定</button><button type=\"button\" onclick=\"window.close()\">取消"
                "</button></div>");
}

// The tool bar of a rich-text box, shown in the box's frame: its own format gives it a parser whose buttons
// send their named events to the box that opened the page ("SubWndID" in its address).
std::string RichTextToolbarPage()
{
    const char style[] = R"P(html, body { height: 100%; }
body { margin: 0; padding: 3px 2px; box-sizing: border-box; background: #eef2f8; white-space: nowrap;
       overflow: hidden; }
button { min-width: 24px; height: 24px; margin: 0; padding: 0 3px; border: 1px solid #b8c4d6; background: #fbfcfe;
         font-size: 12px; }
button:hover { background: #dce6f7; }
button:active { background: #c6d6f0; }
.gap { display: inline-block; width: 5px; }
#OnBold { font-weight: bold; }
#OnItalic { font-style: italic; }
#OnUnderline { text-decoration: underline; }
)P";
    std::string buttons;
    for (const ToolbarCommand &command : RichTextToolbarCommands())
        buttons += std::string(command.newGroup && !buttons.empty() ? "<span class=\"gap\"></span>" : "") +
                   "<button type=\"button\" id=\"" + command.event + "\" title=\"" + command.title + "\">" +
                   command.caption + "</button>";
    return Page("工具栏", style, "",
                buttons + "<object id=\"FormatLoader\" style=\"display:none\" "
                          "ctrlFmtURL=\"../format2/SYSTEM_RICHTEXT_TOOLBAR.xml\"></object>");
}

// The login dialog: confirmed, it returns serverName, UserID and Password.
std::string LoginPage()
{
    const char script[] = R"P(window.onload = function () { document.getElementById('UserID').focus(); };
function confirmLogin() {
  endDialog(1, {serverName: document.getElementById('serverName').value,
                UserID: document.getElementById('UserID').value,
                Password: document.getElementById('Password').value});
}
)P";
    return Page("登录", "input { width: 200px; }\n", std::string(kDialogScript) + script,
                "<form onsubmit=\"confirmLogin(); return false;\"><table>"
                "<tr><td>服务器</td><td><input id=\"serverName\"></td></tr>"
                "<tr><td>用户名</td><td><input id=\"UserID\"></td></tr>"
                "<tr><td>密码</td><td><input id=\"Password\" type=\"password\"></td></tr></table>"
                "<div class=\"buttons\"><button type=\"submit\" id=\"btnOK\">登录</button>"
                "<button type=\"button\" onclick=\"endDialog(2)\">取消</button></div></form>");
}

// The column set-up dialog of a grid: its parser (the page's format names it) lists the grid's columns in
// the data grid "drop2006110809474528100089" (cell 0 the column, cell 1 "1" shown or "0" hidden) and runs the
// buttons. The list selects the clicked item itself; a click on a column's tick here turns it on or off.
std::string ColumnSetupPage()
{
    const char style[] = R"P(#drop2006110809474528100089 { width: 100%; border-collapse: collapse; background: #ffffff; cursor: default; }
#drop2006110809474528100089 td, #drop2006110809474528100089 th { border: 1px solid #b8c4d6; }
#drop2006110809474528100089 th { background: #e4eaf4; color: #23406e; font-weight: normal; }
#drop2006110809474528100089 td + td { text-align: center; }
.DDAlternatingItem_NoHeight { background: #f4f7fb; }
.DDSelectedItem_NoHeight { background: #3875d7; color: #ffffff; }
)P";
    const char script[] = R"P(function toggleShown(event) {
  var cell = event.target;
  while (cell && cell.tagName != 'TD') cell = cell.parentNode;
  if (!cell || cell.cellIndex != 1) return;
  var shown = cell.getAttribute('itemValue') != '1';
  cell.setAttribute('itemValue', shown ? '1' : '0');
  cell.innerHTML = shown ? '\u221a' : '';
}
)P";
    return Page("列设置", style, script,
                "<table id=\"drop2006110809474528100089\" onclick=\"toggleShown(event)\">"
                "<colgroup><col><col width=\"56\"></colgroup>"
                "<tr id=\"_ctrlPart_drop2006110809474528100089_DetailsHeader_1\"><th>列</th><th>显示</th></tr>"
                "</table><div class=\"buttons\"><button type=\"button\" id=\"btnUp\">上移</button>"
                "<button type=\"button\" id=\"btnOK\">确定</button><button type=\"button\" id=\"btnCancel\">取消"
                "</button></div>");
}

// The report page of a format: the format, its filter and order, and the data source named in the address.
std::string ReportPage()
{
    const char script[] = R"P(window.onload = function () {
  var names = ['formatID', 'filter', 'order', 'dsID'];
  for (var i = 0; i < names.length; ++i) document.getElementById(names[i]).textContent = param(names[i]);
  document.title = '\u62a5\u8868 ' + param('formatID');
};
)P";
    return Page("报表", "th { text-align: right; color: #23406e; }\n", script,
                "<h3>报表</h3><table><tr><th>格式</th><td id=\"formatID\"></td></tr>"
                "<tr><th>过滤条件</th><td id=\"filter\"></td></tr><tr><th>排序</th><td id=\"order\"></td></tr>"
                "<tr><th>数据源</th><td id=\"dsID\"></td></tr></table>"
                "<div class=\"buttons\"><button type=\"button\" onclick=\"window.print()\">打印</button></div>");
}

// The navigator a pop-up form opens in a browser: a frame showing the form of CtrlFmtURL, which the frame's
// page host makes from that address parameter.
std::string NavigatorPage()
{
    const char script[] = R"P(window.onload = function () {
  var format = param('CtrlFmtURL');
  document.getElementById('format').textContent = format;
  if (format)
    document.getElementById('form').src = 'system/public/blank.htm?ctrlFmtURL=' + encodeURIComponent(format) +
        '&desktopID=' + encodeURIComponent(param('DesktopID')) + '&desktopRegKey=' + encodeURIComponent(param('desktopRegKey'));
};
)P";
    return Page("导航", "body { margin: 0; } #format { color: #666; padding: 4px 8px; } iframe { width: 100%; height: 92%; border: 0; }\n",
                script, "<div id=\"format\"></div><iframe id=\"form\"></iframe>");
}

QByteArray Picture(void (*paint)(QPainter &), int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void DropDownArrow(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(3, 2), QPoint(7, 6), QPoint(3, 10)}));
}
} // namespace

const std::vector<ToolbarCommand> &RichTextToolbarCommands()
{
    static const std::vector<ToolbarCommand> commands = {
        {"OnCut", "剪切", "剪切", true},
        {"OnCopy", "复制", "复制", false},
        {"OnPaste", "粘贴", "粘贴", false},
        {"OnBold", "粗体", "B", true},
        {"OnItalic", "斜体", "I", false},
        {"OnUnderline", "下划线", "U", false},
        {"OnForeColor", "文字颜色", "字色", true},
        {"OnBackColor", "背景颜色", "底色", false},
        {"OnJustifyLeft", "左对齐", "左", true},
        {"OnJustifyCenter", "居中", "中", false},
        {"OnJustifyRight", "右对齐", "右", false},
        {"OnIndent", "增加缩进", "缩进", true},
        {"OnOutdent", "减少缩进", "减缩进", false},
        {"OnInsertImage", "插入图片", "图片", true},
        {"OnCreateLink", "超链接", "链接", false},
        {"OnUndo", "撤销", "撤销", true},
        {"OnRedo", "重做", "重做", false},
    };
    return commands;
}

std::vector<FrameworkFile> FrameworkFiles(std::string &error)
{
    const QString publicFolder(kPublic);
    const QString releaseFolder(kRelease);
    const std::pair<QString, std::string> pages[] = {
        {publicFolder + "Calendar.htm", CalendarPage()},
        {publicFolder + "ContextMenu.htm", ContextMenuPage()},
        {publicFolder + "selectcolor.htm", SelectColorPage()},
        {publicFolder + "blank.htm", Page("", "", "", "")},
        {releaseFolder + "dropdownmenu.htm", DropDownMenuPage()},
        {releaseFolder + "system_order_wnd.htm", OrderPage()},
        {releaseFolder + "SYSTEM_DDCOLUMNSETUP_WND.htm", ColumnSetupPage()},
        {releaseFolder + "SYSTEM_LOGIN_DLG.htm", LoginPage()},
        {releaseFolder + "ctrlToolbar_richtext.htm", RichTextToolbarPage()},
        {"format/navigator.htm", NavigatorPage()},
        {"report2.htm", ReportPage()},
    };
    std::vector<FrameworkFile> files;
    for (const auto &[path, utf8] : pages)
    {
        std::string gbk;
        if (!platform::Utf8ToAnsi(utf8, gbk))
        {
            error = "the page " + path.toStdString() + " is not GBK text";
            return {};
        }
        files.push_back({path, QByteArray::fromStdString(gbk)});
    }
    files.push_back({releaseFolder + "contextmenu_dropdown.gif", Picture(&DropDownArrow, 10, 12)});
    return files;
}
} // namespace formsservice

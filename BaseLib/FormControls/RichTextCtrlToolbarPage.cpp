/*
 * Holds the whole toolbar page as one raw string literal: styles, one script function and the rows
 * of buttons. A click calls fire with an event name; fire takes the control's id from the page's
 * own query string and passes both to the host through window.external. The page knows no control
 * by itself, so the address it is loaded with must carry SubWndID.
 */
#include "BaseLib/FormControls/RichTextCtrlToolbarPage.h"

const char *RichTextToolbarPageHtml()
{
    // Captions and titles are numeric character references, so the page is pure ASCII and reads
    // the same in any ASCII-based charset. For the query a=1&SubWndID=ctl%5F5 the loop splits at
    // the ampersand, drops the 9 characters of "SubWndID=" and decodes the rest to ctl_5; without
    // such a part the id stays empty. The try block keeps a click quiet where the host offers no
    // FireEvent.
    return R"PAGE(<!DOCTYPE html>
<html><head><title>toolbar</title>
<style>
body { margin: 0; padding: 2px 4px; background: #f0f0f0; font: 12px sans-serif; white-space: nowrap; }
button { min-width: 26px; height: 24px; margin: 1px; padding: 0 4px; border: 1px solid #b0b0b0;
         background: #fafafa; font: 12px sans-serif; }
button:hover { background: #e0e8f8; }
.sep { display: inline-block; width: 6px; }
</style>
<script>
function fire(name) {
    var query = location.search.substring(1).split('&'), control = '';
    for (var i = 0; i < query.length; ++i)
        if (query[i].indexOf('SubWndID=') === 0)
            control = decodeURIComponent(query[i].substring(9));
    try { window.external.FireEvent(control, name); } catch (e) {}
}
</script></head>
<body>
<button title="&#21098;&#20999;" onclick="fire('OnCut')">&#9986;</button><button title="&#22797;&#21046;" onclick="fire('OnCopy')">&#22797;&#21046;</button><button title="&#31896;&#36148;" onclick="fire('OnPaste')">&#31896;&#36148;</button><span class="sep"></span>
<button title="&#31895;&#20307;" onclick="fire('OnBold')"><b>B</b></button><button title="&#26012;&#20307;" onclick="fire('OnItalic')"><i>I</i></button><button title="&#19979;&#21010;&#32447;" onclick="fire('OnUnderline')"><u>U</u></button><span class="sep"></span>
<button title="&#24038;&#23545;&#40784;" onclick="fire('OnJustifyLeft')">&#24038;</button><button title="&#23621;&#20013;" onclick="fire('OnJustifyCenter')">&#20013;</button><button title="&#21491;&#23545;&#40784;" onclick="fire('OnJustifyRight')">&#21491;</button><span class="sep"></span>
<button title="&#22686;&#21152;&#32553;&#36827;" onclick="fire('OnIndent')">&#8677;</button><button title="&#20943;&#23569;&#32553;&#36827;" onclick="fire('OnOutdent')">&#8676;</button><span class="sep"></span>
<button title="&#25991;&#23383;&#39068;&#33394;" onclick="fire('OnForeColor')">&#23383;&#33394;</button><button title="&#32972;&#26223;&#39068;&#33394;" onclick="fire('OnBackColor')">&#24213;&#33394;</button><span class="sep"></span>
<button title="&#25554;&#20837;&#22270;&#29255;" onclick="fire('OnInsertImage')">&#22270;&#29255;</button><button title="&#36229;&#38142;&#25509;" onclick="fire('OnCreateLink')">&#38142;&#25509;</button><span class="sep"></span>
<button title="&#25764;&#38144;" onclick="fire('OnUndo')">&#8630;</button><button title="&#37325;&#20570;" onclick="fire('OnRedo')">&#8631;</button>
</body></html>
)PAGE";
}

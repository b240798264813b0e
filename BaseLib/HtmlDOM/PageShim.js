// The framework's side of every page of the system: a table of page objects by number, and the few
// members the framework relies on that this engine lacks. The framework never receives a page object
// itself, only numbers, texts and the codes of this table: handle * 32 + kind. A code that names no
// live object of the right kind reads as nothing. The framework runs this function with the number of
// this page's table; every call names the table it means, so a call meant for an earlier page of the
// frame reaches nothing.
(function (window, epoch, token) {
    'use strict';
    var bridge = window.__fwBridge;
    var objects = [null];
    var codes = new Map();
    var listeners = {};

    // Kinds, as the framework's DomKind numbers them.
    var ELEMENT = 1, FRAME = 2, NODE = 3, DOCUMENT = 4, WINDOW = 5, COLLECTION = 6, NODELIST = 7,
        ATTRIBUTES = 8, ATTRIBUTE = 9, EVENT = 10, LOCATION = 11, STYLE = 12, COMPUTED = 13, TRANSFER = 14;

    function kindOf(o) {
        if (o === null || o === undefined || (typeof o !== 'object' && typeof o !== 'function'))
            return 0;
        if (typeof o.__fwKind === 'number')
            return o.__fwKind;
        if ('ownerElement' in o && 'specified' in o)
            return ATTRIBUTE;
        if (typeof o.nodeType === 'number') {
            if (o.nodeType === 1)
                return (o.tagName === 'IFRAME' || o.tagName === 'FRAME') ? FRAME : ELEMENT;
            return o.nodeType === 9 ? DOCUMENT : NODE;
        }
        if (o.window === o)
            return WINDOW;
        if (typeof o.getNamedItem === 'function')
            return ATTRIBUTES;
        if (typeof o.getPropertyValue === 'function')
            return STYLE;
        if (typeof o.length === 'number' && typeof o.item === 'function')
            return typeof o.namedItem === 'function' ? COLLECTION : NODELIST;
        if (o.__fwList)
            return COLLECTION;
        if (typeof o.type === 'string' && 'cancelBubble' in o)
            return EVENT;
        if (typeof o.getData === 'function' && 'dropEffect' in o)
            return TRANSFER;
        if (typeof o.href === 'string' && typeof o.reload === 'function')
            return LOCATION;
        return 0;
    }

    // Nodes, documents, windows and locations keep one code for the page's life; other objects get a
    // new one each time, which their holder gives back with drop().
    function put(o, kind) {
        kind = kind || kindOf(o);
        if (!kind)
            return 0;
        var lasting = kind <= WINDOW || kind === LOCATION || kind === ATTRIBUTE;
        if (lasting) {
            var known = codes.get(o);
            if (known)
                return known;
        }
        var code = objects.length * 32 + kind;
        objects.push(o);
        if (lasting)
            codes.set(o, code);
        return code;
    }
    function get(code) {
        if (typeof code !== 'number' || code <= 0 || code % 1 !== 0)
            return null;
        var o = objects[Math.floor(code / 32)];
        if (o === undefined || o === null)
            return null;
        var kind = code % 32;
        var actual = kindOf(o);
        if (kind === actual || (kind === COMPUTED && actual === STYLE) || (kind === COLLECTION && actual === NODELIST))
            return o;
        return null;
    }
    function isElement(o) { return o !== null && o.nodeType === 1; }
    function plain(v) {
        var t = typeof v;
        return (t === 'string' || t === 'number' || t === 'boolean') ? v : null;
    }
    function list(items) { items.__fwList = true; return items; }
    // The old browser's button numbers: 1 left, 2 right, 4 middle, for the button events only.
    function oldButton(e) {
        if (e.type !== 'mousedown' && e.type !== 'mouseup' && e.type !== 'mousemove')
            return 0;
        return [1, 4, 2][e.button] || 0;
    }

    // ---- Editing, tables and style sheets: text ranges of the old browser over W3C ranges, the
    // selection and control ranges, a table's own cells, style removal and new style sheets.
    var TXTRANGE = 15, SELECTION = 16, CONTROLRANGE = 17;
    // Elements a control range can hold: the ones the old browser let users select as a whole.
    var controlTags = {IMG: 1, INPUT: 1, BUTTON: 1, SELECT: 1, TEXTAREA: 1, TABLE: 1, HR: 1, OBJECT: 1, IFRAME: 1};
    function textRange(range) { return {__fwKind: TXTRANGE, range: range}; }
    // The old browser's text range inside a text field: character offsets into the field's value, which
    // moves, collapses and selects by character; the other range calls see a point before the field.
    function isTextField(e) {
        return e !== null && e !== undefined && (e.tagName === 'TEXTAREA' ||
               (e.tagName === 'INPUT' && /^(text|search|password|tel|url|email|)$/i.test(e.type || '')));
    }
    function fieldRange(field) {
        var range = field.ownerDocument.createRange();
        range.setStartBefore(field);
        range.collapse(true);
        return {__fwKind: TXTRANGE, range: range, field: field,
                start: field.selectionStart | 0, end: field.selectionEnd | 0};
    }
    function sameRange(a, b) {
        try {
            return a.compareBoundaryPoints(Range.START_TO_START, b) === 0 &&
                   a.compareBoundaryPoints(Range.END_TO_END, b) === 0;
        } catch (e) {
            return false;
        }
    }
    function windowOf(node) { return (node.ownerDocument || node).defaultView || window; }
    // Runs the work on the page's selection and puts the user's selection back afterwards.
    function onScratchSelection(node, work) {
        var sel = windowOf(node).getSelection(), saved = [];
        for (var i = 0; i < sel.rangeCount; i++)
            saved.push(sel.getRangeAt(i).cloneRange());
        try {
            return work(sel);
        } finally {
            sel.removeAllRanges();
            saved.forEach(function (r) { sel.addRange(r); });
        }
    }
    function granularity(unit) {
        var u = String(unit).toLowerCase();
        return u === 'textedit' ? 'documentboundary' : u;
    }
    // Moves a point by count units: the point reached and the units actually moved.
    function stepPoint(node, offset, unit, count) {
        return onScratchSelection(node, function (sel) {
            sel.collapse(node, offset);
            var moved = 0, steps = Math.abs(count), direction = count < 0 ? 'backward' : 'forward';
            var g = granularity(unit);
            while (moved < steps) {
                var n = sel.focusNode, o = sel.focusOffset;
                sel.modify('move', direction, g);
                if (sel.focusNode === n && sel.focusOffset === o)
                    break;
                moved++;
                if (g === 'documentboundary')
                    break;
            }
            return {node: sel.focusNode, offset: sel.focusOffset, moved: count < 0 ? -moved : moved};
        });
    }
    function rangeOf(code) { var t = get(code); return t !== null && t.__fwKind === TXTRANGE ? t : null; }
    function controlOf(code) { var c = get(code); return c !== null && c.__fwKind === CONTROLRANGE ? c : null; }
    function selectionOf(code) { var s = get(code); return s !== null && s.__fwKind === SELECTION ? s : null; }
    function selectRange(range) {
        var sel = windowOf(range.startContainer).getSelection();
        sel.removeAllRanges();
        sel.addRange(range);
        return sel;
    }
    function selectionType(s) {
        var sel = s.win.getSelection(), control = s.win.document.__fwControl;
        if (control && sel.rangeCount && sameRange(sel.getRangeAt(0), control.range))
            return 'Control';
        return !sel.rangeCount || sel.isCollapsed ? 'None' : 'Text';
    }
    function commandDocument(t) { return t.range.startContainer.ownerDocument || t.range.startContainer; }
    var editing = {
        selection: function (code) {
            var d = get(code);
            return d === null || d.nodeType !== 9 ? 0 : put({__fwKind: SELECTION, win: d.defaultView});
        },
        selType: function (code) { var s = selectionOf(code); return s === null ? null : selectionType(s); },
        selCreateRange: function (code) {
            var s = selectionOf(code);
            if (s === null)
                return 0;
            var d = s.win.document;
            if (selectionType(s) === 'Control')
                return put({__fwKind: CONTROLRANGE, doc: d, items: d.__fwControl.items.slice()});
            if (isTextField(d.activeElement))
                return put(fieldRange(d.activeElement));
            var sel = s.win.getSelection(), range;
            if (sel.rangeCount) {
                range = sel.getRangeAt(0).cloneRange();
            } else {
                range = d.createRange();
                range.setStart(d.body || d.documentElement, 0);
                range.collapse(true);
            }
            return put(textRange(range));
        },
        selEmpty: function (code) {
            var s = selectionOf(code);
            if (s === null)
                return false;
            s.win.getSelection().removeAllRanges();
            s.win.document.__fwControl = null;
            return true;
        },
        selClear: function (code) {
            var s = selectionOf(code);
            if (s === null)
                return false;
            var d = s.win.document;
            if (selectionType(s) === 'Control') {
                d.__fwControl.items.forEach(function (e) { if (e.parentNode) e.parentNode.removeChild(e); });
                d.__fwControl = null;
            } else {
                s.win.getSelection().deleteFromDocument();
            }
            return true;
        },
        // The element that holds the whole range, entering an element the range covers exactly.
        trParent: function (code) {
            var t = rangeOf(code);
            if (t === null)
                return 0;
            var r = t.range, c = r.commonAncestorContainer;
            while (c.nodeType === 1 && r.startContainer === c && r.endContainer === c &&
                   r.endOffset === r.startOffset + 1 && c.childNodes[r.startOffset].nodeType === 1) {
                var child = c.childNodes[r.startOffset];
                if (child.childNodes.length === 0)
                    break;
                r = r.cloneRange();
                r.selectNodeContents(child);
                c = child;
            }
            if (c.nodeType !== 1)
                c = c.parentNode;
            return c && c.nodeType === 1 ? put(c) : 0;
        },
        trText: function (code) { var t = rangeOf(code); return t === null ? null : t.range.toString(); },
        trSetText: function (code, text) {
            var t = rangeOf(code);
            if (t === null)
                return false;
            var node = commandDocument(t).createTextNode(String(text));
            t.range.deleteContents();
            t.range.insertNode(node);
            t.range.selectNode(node);
            return true;
        },
        trHtml: function (code) {
            var t = rangeOf(code);
            if (t === null)
                return null;
            var holder = commandDocument(t).createElement('div');
            holder.appendChild(t.range.cloneContents());
            return holder.innerHTML;
        },
        trPaste: function (code, html) {
            var t = rangeOf(code);
            if (t === null)
                return false;
            var fragment = t.range.createContextualFragment(String(html));
            var last = fragment.lastChild;
            t.range.deleteContents();
            t.range.insertNode(fragment);
            if (last)
                t.range.setStartAfter(last);
            t.range.collapse(true);
            return true;
        },
        // which: 0 moves the collapsed range, 1 its start, 2 its end. Answers the units moved.
        trMove: function (code, which, unit, count) {
            var t = rangeOf(code);
            if (t === null)
                return null;
            if (t.field && String(unit).toLowerCase() === 'character') {
                var length = t.field.value.length, from = which === 2 ? t.end : t.start;
                var to = Math.max(0, Math.min(length, from + count));
                if (which === 0)
                    t.start = t.end = to;
                else if (which === 1)
                    t.start = Math.min(to, t.end);
                else
                    t.end = Math.max(to, t.start);
                return to - from;
            }
            var r = t.range;
            if (count === 0) {
                if (which === 0)
                    r.collapse(true);
                return 0;
            }
            var fromEnd = which === 2;
            var p = stepPoint(fromEnd ? r.endContainer : r.startContainer, fromEnd ? r.endOffset : r.startOffset, unit, count);
            if (which === 0) {
                r.setStart(p.node, p.offset);
                r.collapse(true);
            } else if (which === 1) {
                r.setStart(p.node, p.offset);
            } else {
                r.setEnd(p.node, p.offset);
            }
            return p.moved;
        },
        trExpand: function (code, unit) {
            var t = rangeOf(code);
            if (t === null)
                return null;
            var r = t.range, before = r.cloneRange(), g = granularity(unit);
            if (g === 'character') {
                if (!r.collapsed)
                    return false;
                var p = stepPoint(r.endContainer, r.endOffset, 'character', 1);
                r.setEnd(p.node, p.offset);
            } else {
                var boundary = g.indexOf('boundary') >= 0 ? g : g + 'boundary';
                onScratchSelection(r.startContainer, function (sel) {
                    sel.collapse(r.startContainer, r.startOffset);
                    sel.modify('move', 'backward', boundary);
                    var sn = sel.focusNode, so = sel.focusOffset;
                    sel.collapse(r.endContainer, r.endOffset);
                    sel.modify('move', 'forward', boundary);
                    r.setEnd(sel.focusNode, sel.focusOffset);
                    r.setStart(sn, so);
                });
            }
            return !r.collapsed && !sameRange(r, before);
        },
        trCollapse: function (code, toStart) {
            var t = rangeOf(code);
            if (t === null)
                return false;
            if (t.field) {
                if (toStart)
                    t.end = t.start;
                else
                    t.start = t.end;
            }
            t.range.collapse(!!toStart);
            return true;
        },
        trSelect: function (code) {
            var t = rangeOf(code);
            if (t === null)
                return false;
            if (t.field) {
                t.field.focus();
                t.field.setSelectionRange(t.start, t.end);
                return true;
            }
            selectRange(t.range.cloneRange());
            return true;
        },
        trToElement: function (code, element) {
            var t = rangeOf(code), e = get(element);
            if (t === null || !isElement(e))
                return false;
            t.range.selectNodeContents(e);
            return true;
        },
        trToPoint: function (code, x, y) {
            var t = rangeOf(code);
            if (t === null)
                return false;
            var d = commandDocument(t), found = d.caretRangeFromPoint(x, y);
            if (!found)
                return false;
            t.range = found;
            return true;
        },
        trEqual: function (code, other) {
            var a = rangeOf(code), b = rangeOf(other);
            return a === null || b === null ? null : sameRange(a.range, b.range);
        },
        trDuplicate: function (code) { var t = rangeOf(code); return t === null ? 0 : put(textRange(t.range.cloneRange())); },
        // Commands run on the range as the selection; the range then covers what the command left selected.
        trExec: function (code, command, show, value, withValue) {
            var t = rangeOf(code);
            if (t === null)
                return null;
            var sel = selectRange(t.range.cloneRange());
            var done = withValue ? commandDocument(t).execCommand(command, !!show, value)
                                 : commandDocument(t).execCommand(command, !!show, null);
            if (sel.rangeCount)
                t.range = sel.getRangeAt(0).cloneRange();
            return !!done;
        },
        // kind: Supported, Enabled, State, Indeterm, Text or Value.
        trQuery: function (code, kind, command) {
            var t = rangeOf(code);
            if (t === null)
                return null;
            return onScratchSelection(t.range.startContainer, function (sel) {
                sel.removeAllRanges();
                sel.addRange(t.range.cloneRange());
                return plain(commandDocument(t)['queryCommand' + kind](command));
            });
        },
        // An empty control range in the element's document.
        ctlNew: function (code) {
            var o = get(code);
            if (o === null || typeof o.nodeType !== 'number')
                return 0;
            return put({__fwKind: CONTROLRANGE, doc: o.ownerDocument || o, items: []});
        },
        ctlAdd: function (code, element) {
            var c = controlOf(code), e = get(element);
            if (c === null || !isElement(e) || !controlTags[e.tagName] || e.ownerDocument !== c.doc)
                return false;
            if (c.items.indexOf(e) < 0)
                c.items.push(e);
            return true;
        },
        ctlRemove: function (code, index) {
            var c = controlOf(code);
            if (c === null || index < 0 || index >= c.items.length)
                return false;
            c.items.splice(index, 1);
            return true;
        },
        ctlItem: function (code, index) {
            var c = controlOf(code);
            return c === null || index < 0 || index >= c.items.length ? 0 : put(c.items[index]);
        },
        ctlLength: function (code) { var c = controlOf(code); return c === null ? null : c.items.length; },
        ctlParent: function (code) {
            var c = controlOf(code);
            if (c === null || c.items.length === 0)
                return 0;
            var a = c.items[0].parentNode;
            while (a && !c.items.every(function (e) { return a.contains(e); }))
                a = a.parentNode;
            return a && a.nodeType === 1 ? put(a) : 0;
        },
        ctlSelect: function (code) {
            var c = controlOf(code);
            if (c === null || c.items.length === 0)
                return false;
            var r = c.doc.createRange();
            r.selectNode(c.items[0]);
            selectRange(r);
            c.doc.__fwControl = {items: c.items.slice(), range: r.cloneRange()};
            return true;
        },
        ctlScroll: function (code, top) {
            var c = controlOf(code);
            if (c === null || c.items.length === 0)
                return false;
            c.items[0].scrollIntoView(!!top);
            return true;
        },
        ctlExec: function (code, command, show, value, withValue) {
            var c = controlOf(code);
            if (c === null || !editing.ctlSelect(code))
                return null;
            return !!(withValue ? c.doc.execCommand(command, !!show, value) : c.doc.execCommand(command, !!show, null));
        },
        ctlQuery: function (code, kind, command) {
            var c = controlOf(code);
            return c === null ? null : plain(c.doc['queryCommand' + kind](command));
        },
        // All cells of the table itself, row by row (cells of nested tables are not its own).
        tableCells: function (code) {
            var t = get(code);
            if (!isElement(t) || !t.rows)
                return 0;
            var found = [];
            for (var i = 0; i < t.rows.length; i++)
                for (var j = 0; j < t.rows[i].cells.length; j++)
                    found.push(t.rows[i].cells[j]);
            return put(list(found), COLLECTION);
        },
        // The old style's removeAttribute: true when the declaration was there.
        styleRemove: function (code, name) {
            var s = get(code);
            if (s === null || typeof s.removeProperty !== 'function')
                return false;
            var css = String(name).replace(/[A-Z]/g, function (m) { return '-' + m.toLowerCase(); });
            if (!s.getPropertyValue(css))
                return false;
            s.removeProperty(css);
            return true;
        },
        // A new style sheet: a link to the address, or an empty style element; placed before the sheet
        // at the index, or after all sheets. Answers its element.
        newSheet: function (code, address, index) {
            var d = get(code);
            if (d === null || d.nodeType !== 9)
                return 0;
            var e;
            if (address) {
                e = d.createElement('link');
                e.rel = 'stylesheet';
                e.href = address;
            } else {
                e = d.createElement('style');
                e.type = 'text/css';
            }
            var before = index >= 0 && index < d.styleSheets.length ? d.styleSheets[index].ownerNode : null;
            if (before && before.parentNode)
                before.parentNode.insertBefore(e, before);
            else
                (d.head || d.getElementsByTagName('head')[0] || d.documentElement).appendChild(e);
            return put(e);
        }
    };
    // ---- End of editing, tables and style sheets.
    // Properties whose attribute name is written in other letter case.
    var propertyNames = {
        tabindex: 'tabIndex', classname: 'className', readonly: 'readOnly', maxlength: 'maxLength',
        colspan: 'colSpan', rowspan: 'rowSpan', cellpadding: 'cellPadding', cellspacing: 'cellSpacing',
        valign: 'vAlign', nowrap: 'noWrap', accesskey: 'accessKey', selectedindex: 'selectedIndex',
        defaultvalue: 'defaultValue', defaultchecked: 'defaultChecked', innertext: 'innerText',
        innerhtml: 'innerHTML', id: 'id', value: 'value', checked: 'checked', disabled: 'disabled',
        selected: 'selected', title: 'title', name: 'name', type: 'type', href: 'href', src: 'src'
    };

    var fw = {
        doc: function () { return put(window.document); },
        win: function () { return put(window); },
        kind: function (code) { var o = get(code); return o === null ? 0 : code % 32; },
        dup: function (code) { var o = get(code); return o === null ? 0 : put(o, code % 32); },
        drop: function (code) {
            var o = get(code);
            if (o !== null && !codes.has(o))
                objects[Math.floor(code / 32)] = undefined;
            return o !== null;
        },
        // A plain property: texts, numbers and flags only.
        g: function (code, name) { var o = get(code); return o === null ? null : plain(o[name]); },
        s: function (code, name, value) {
            var o = get(code);
            if (o === null)
                return false;
            o[name] = value;
            return true;
        },
        // A related object by property name, in the table.
        r: function (code, name, kind) { var o = get(code); return o === null ? 0 : put(o[name], kind); },
        // A method that answers a plain value (true when it answers nothing).
        m: function (code, name, a, b, c) {
            var o = get(code);
            if (o === null || typeof o[name] !== 'function')
                return null;
            var v = o[name](a, b, c);
            return v === undefined ? true : plain(v);
        },
        // A method that answers an object.
        mo: function (code, name, a, b, c) {
            var o = get(code);
            if (o === null || typeof o[name] !== 'function')
                return 0;
            return put(o[name](a, b, c));
        },
        // An attribute as the old browser read it: the element's property of that name when it is a text,
        // number or flag, else the attribute's text; null when there is neither.
        attr: function (code, name) {
            var o = get(code);
            if (!isElement(o))
                return null;
            var lower = String(name).toLowerCase();
            var property = name in o ? name
                : (Object.prototype.hasOwnProperty.call(propertyNames, lower) ? propertyNames[lower] : undefined);
            if (property !== undefined && property in o) {
                var v = plain(o[property]);
                if (v !== null)
                    return v;
            }
            return o.hasAttribute(name) ? o.getAttribute(name) : null;
        },
        removeAttr: function (code, name) {
            var o = get(code);
            if (!isElement(o) || !o.hasAttribute(name))
                return false;
            o.removeAttribute(name);
            return true;
        },
        insertElement: function (code, where, other) {
            var o = get(code), e = get(other);
            if (!isElement(o) || !isElement(e))
                return 0;
            return put(o.insertAdjacentElement(where, e));
        },
        appendChild: function (code, other) {
            var o = get(code), e = get(other);
            if (o === null || e === null)
                return 0;
            return put(o.appendChild(e));
        },
        // The old removeNode: without deep, the node's children stay where it stood.
        removeNode: function (code, deep) {
            var o = get(code);
            if (o === null || !o.parentNode)
                return false;
            var parent = o.parentNode;
            if (!deep)
                while (o.firstChild)
                    parent.insertBefore(o.firstChild, o);
            parent.removeChild(o);
            return true;
        },
        all: function (code) {
            var o = get(code);
            return o === null || typeof o.getElementsByTagName !== 'function' ? 0 : put(o.getElementsByTagName('*'), COLLECTION);
        },
        // Items of a collection with the tag, as a list of its own.
        tags: function (code, tag) {
            var o = get(code);
            if (o === null)
                return 0;
            var wanted = String(tag).toUpperCase(), found = [];
            for (var i = 0; i < o.length; i++)
                if (o[i] && o[i].tagName === wanted)
                    found.push(o[i]);
            return put(list(found), COLLECTION);
        },
        len: function (code) { var o = get(code); return o === null ? null : o.length; },
        item: function (code, index) {
            var o = get(code);
            if (o === null || index < 0 || index >= o.length)
                return 0;
            return put(o[index]);
        },
        named: function (code, name) {
            var o = get(code);
            if (o === null)
                return 0;
            for (var i = 0; i < o.length; i++) {
                var e = o[i];
                if (e && (e.id === name || (e.getAttribute && e.getAttribute('name') === name)))
                    return put(e);
            }
            return 0;
        },
        rect: function (code) {
            var o = get(code);
            if (!isElement(o))
                return null;
            var r = o.getBoundingClientRect();
            return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)].join(',');
        },
        computed: function (code) {
            var o = get(code);
            return isElement(o) ? put(o.ownerDocument.defaultView.getComputedStyle(o), COMPUTED) : 0;
        },
        // Pages' event hooks: the framework's listener calls the bridge before the page goes on, and
        // applies what the handler answered through the event.
        attach: function (code, name, sink) {
            var o = get(code);
            if (o === null || typeof o.addEventListener !== 'function' || listeners[sink])
                return false;
            var type = String(name).replace(/^on/i, '').toLowerCase();
            var listener = function (event) {
                var eventCode = put(event, EVENT);
                var answer;
                try {
                    // What handlers read most travels with the call.
                    var keys = (event.altKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.shiftKey ? 4 : 0);
                    answer = bridge.dispatch(sink, eventCode, token, String(event.type), oldButton(event),
                                             event.keyCode | 0, keys, event.clientX | 0, event.clientY | 0);
                } finally {
                    objects[Math.floor(eventCode / 32)] = undefined;
                }
                if (answer === -2) {
                    o.removeEventListener(type, listener, false);
                    delete listeners[sink];
                }
            };
            listeners[sink] = {target: o, type: type, listener: listener};
            o.addEventListener(type, listener, false);
            return true;
        },
        detach: function (sink) {
            var entry = listeners[sink];
            if (!entry)
                return false;
            entry.target.removeEventListener(entry.type, entry.listener, false);
            delete listeners[sink];
            return true;
        },
        // Event members as the old browser gave them.
        event: function (code, name) {
            var e = get(code);
            if (e === null || kindOf(e) !== EVENT)
                return null;
            switch (name) {
            case 'button':
                return oldButton(e);
            case 'returnValue':
                return e.__fwReturnType === 'i2' ? e.__fwReturnValue : null;
            case 'cancelBubble':
                return !!e.cancelBubble;
            case 'keyCode':
                return typeof e.keyCode === 'number' ? e.keyCode : 0;
            // Why a data event came; every other event has reason 0.
            case 'reason':
                return typeof e.reason === 'number' ? e.reason : 0;
            default:
                return plain(e[name]);
            }
        },
        setReturnValue: function (code, value) {
            var e = get(code);
            if (e === null || kindOf(e) !== EVENT)
                return false;
            e.__fwReturnValue = value;
            e.__fwReturnType = 'i4';
            if (!value)
                e.preventDefault();
            return true;
        },
        // The old browser's writable option index: the option moves to that place in its list, and stays
        // selected or not.
        setOptionIndex: function (code, index) {
            var o = get(code);
            if (!isElement(o) || o.tagName !== 'OPTION')
                return false;
            var list = o.parentNode;
            while (list && list.tagName !== 'SELECT')
                list = list.parentNode;
            if (!list || index < 0 || index >= list.options.length)
                return false;
            var selected = o.selected;
            list.remove(o.index);
            list.add(o, index < list.options.length ? list.options[index] : null);
            o.selected = selected;
            return true;
        },
        // The old browser's writable key code: later readers see the new code, a key press types the
        // character of the new code instead of its own, and code 0 types nothing.
        setKeyCode: function (code, value) {
            var e = get(code);
            if (e === null || kindOf(e) !== EVENT || typeof e.keyCode !== 'number')
                return false;
            Object.defineProperty(e, 'keyCode', {value: value, configurable: true});
            Object.defineProperty(e, 'which', {value: value, configurable: true});
            if (e.type === 'keypress' && !e.defaultPrevented) {
                e.preventDefault();
                var doc = (e.target && e.target.ownerDocument) || window.document;
                if (value > 0)
                    doc.execCommand('insertText', false, String.fromCharCode(value));
            }
            return true;
        },
        setCancelBubble: function (code, flag) {
            var e = get(code);
            if (e === null || kindOf(e) !== EVENT)
                return false;
            if (flag)
                e.stopPropagation();
            e.cancelBubble = !!flag;
            return true;
        },
        // The CSS text of the last rule with the selector, over every sheet.
        ruleText: function (code, selector) {
            var d = get(code);
            if (d === null || !d.styleSheets)
                return null;
            var found = null, wanted = String(selector).toLowerCase();
            for (var i = 0; i < d.styleSheets.length; i++) {
                var rules;
                try { rules = d.styleSheets[i].cssRules; } catch (e) { rules = null; }
                for (var j = 0; rules && j < rules.length; j++)
                    if (rules[j].selectorText && rules[j].selectorText.toLowerCase() === wanted)
                        found = rules[j].style.cssText;
            }
            return found;
        },
        // A page function by name, with arguments and answer as JSON texts.
        callFunction: function (code, name, args) {
            var w = get(code);
            if (w === null || kindOf(w) !== WINDOW || typeof w[name] !== 'function')
                return null;
            var v = w[name].apply(w, JSON.parse(args));
            return v === undefined ? 'null' : JSON.stringify(v);
        },
        exec: function (code, source) {
            var w = get(code);
            if (w === null || kindOf(w) !== WINDOW)
                return false;
            w.eval(source);
            return true;
        }
    };

    Object.keys(editing).forEach(function (name) { fw[name] = editing[name]; });

    // Every entry answers nothing, rather than throwing into the framework, when the page refuses.
    var guarded = Object.create(null);
    Object.keys(fw).forEach(function (name) {
        var f = fw[name];
        guarded[name] = function (table) {
            if (table !== epoch)
                return null;
            try {
                return f.apply(null, Array.prototype.slice.call(arguments, 1));
            } catch (e) {
                return null;
            }
        };
    });
    // The framework's calls, its only way in: the function by name, its arguments taken from the bridge as the call
    // starts (a call the function makes back into the framework brings arguments of its own).
    Object.defineProperty(window, '__fwCall', {
        value: function (name) {
            var f = guarded[name];
            if (typeof f !== 'function')
                return null;
            var args = Array.prototype.slice.call(bridge.callArguments);
            for (var i = 0; i < args.length; i++)
                if (args[i] === undefined)
                    args[i] = null;
            return f.apply(null, args);
        },
        writable: false,
        configurable: false
    });

    // The engine compiles a function when it is first called and makes its prototype objects for
    // elements when a script first touches one. A read of a new element now, while the page loads,
    // does both, so the framework's first read of the page does not wait for them.
    try {
        var probe = window.document.createElement('div');
        var probeCode = put(probe);
        guarded.g(epoch, probeCode, 'id');
        objects[Math.floor(probeCode / 32)] = undefined;
        codes.delete(probe);
    } catch (e) {
    }

    // Members of the old browser that the system's pages use.
    var proto = window.HTMLElement && window.HTMLElement.prototype;
    if (proto && !proto.removeNode)
        proto.removeNode = function (deep) {
            var parent = this.parentNode;
            if (!parent)
                return this;
            if (!deep)
                while (this.firstChild)
                    parent.insertBefore(this.firstChild, this);
            return parent.removeChild(this);
        };
    if (proto && !('all' in proto))
        Object.defineProperty(proto, 'all', {get: function () { return this.getElementsByTagName('*'); }});
    if (proto && !proto.setActive)
        proto.setActive = function () { this.focus(); };
    // Mouse capture of the old browser: while an element holds it, the document's mouse events reach
    // that element; with the container flag its own descendants still get theirs.
    var captured = null;
    function redirectToCapture(event) {
        if (captured === null || event.__fwCaptured)
            return;
        var holder = captured.element, target = event.target;
        if (!holder.ownerDocument.documentElement.contains(holder)) {
            captured = null;
            return;
        }
        if (target === holder || (captured.container && target && target.nodeType === 1 && holder.contains(target)))
            return;
        event.stopPropagation();
        event.preventDefault();
        var copy = holder.ownerDocument.createEvent('MouseEvents');
        copy.initMouseEvent(event.type, true, true, event.view, event.detail, event.screenX, event.screenY,
                            event.clientX, event.clientY, event.ctrlKey, event.altKey, event.shiftKey,
                            event.metaKey, event.button, event.relatedTarget);
        copy.__fwCaptured = true;
        holder.dispatchEvent(copy);
    }
    ['mousedown', 'mouseup', 'mousemove', 'click', 'dblclick', 'mouseover', 'mouseout', 'contextmenu'].forEach(
        function (type) { window.document.addEventListener(type, redirectToCapture, true); });
    if (proto && !proto.setCapture)
        proto.setCapture = function (container) {
            captured = {element: this, container: container === undefined || !!container};
        };
    if (proto && !proto.releaseCapture)
        proto.releaseCapture = function () {
            if (captured !== null && captured.element === this)
                captured = null;
        };
    var documentProto = window.Document && window.Document.prototype;
    if (documentProto && !documentProto.releaseCapture)
        documentProto.releaseCapture = function () { captured = null; };
    if (proto && !('currentStyle' in proto))
        Object.defineProperty(proto, 'currentStyle', {get: function () { return this.ownerDocument.defaultView.getComputedStyle(this); }});
    if (window.HTMLCollection && !window.HTMLCollection.prototype.tags)
        window.HTMLCollection.prototype.tags = function (tag) {
            var wanted = String(tag).toUpperCase(), found = [];
            for (var i = 0; i < this.length; i++)
                if (this[i].tagName === wanted)
                    found.push(this[i]);
            return found;
        };
})

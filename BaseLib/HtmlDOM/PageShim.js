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

    // Every entry answers nothing, rather than throwing into the framework, when the page refuses.
    var guarded = {};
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
    Object.defineProperty(window, '__fw', {value: Object.freeze(guarded), writable: false, configurable: false});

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

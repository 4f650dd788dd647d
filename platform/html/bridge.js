// Compatibility layer injected into every page: what the generated pages expect of the old browser, the
// element handles and the calls of the host, and the command channel to the host.
(function () {
    'use strict';
    if (window.__kp)
        return;
    var kp = window.__kp = {};

    // ---- element handles ------------------------------------------------------------------------------
    kp.refs = [null];
    kp.ids = new WeakMap();
    kp.reset = function () { kp.refs = [null]; kp.ids = new WeakMap(); };
    kp.ref = function (el) {
        if (!el || el.nodeType !== 1)
            return 0;
        var id = kp.ids.get(el);
        if (!id) {
            id = kp.refs.length;
            kp.refs.push(el);
            kp.ids.set(el, id);
        }
        return id;
    };
    kp.el = function (id) { return kp.refs[id] || null; };

    // The all-collection: elements whose id or name is the text; several count as none.
    kp.matches = function (name) {
        if (!name)
            return [];
        var q = '[id="' + CSS.escape(name) + '"],[name="' + CSS.escape(name) + '"]';
        return document.querySelectorAll(q);
    };
    kp.find = function (name) {
        var m = kp.matches(name);
        return m.length === 1 ? kp.ref(m[0]) : 0;
    };
    kp.count = function (name) { return kp.matches(name).length; };

    // ---- attributes in the old sense --------------------------------------------------------------------
    var PROPS = { value: 'value', checked: 'checked', classname: 'className', 'class': 'className',
                  innerhtml: 'innerHTML', innertext: 'innerText', disabled: 'disabled', readonly: 'readOnly',
                  selectedindex: 'selectedIndex', tagname: 'tagName', outerhtml: 'outerHTML',
                  colspan: 'colSpan', rowspan: 'rowSpan' };
    var BOOLS = { checked: 1, disabled: 1, readonly: 1 };
    function text(v) {
        if (v === null || v === undefined)
            return null;
        if (typeof v === 'boolean')
            return v ? 'true' : 'false';
        if (typeof v === 'object' || typeof v === 'function')
            return null;
        return String(v);
    }
    function truthy(v) {
        var l = String(v).trim().toLowerCase();
        return !(l === '' || l === '0' || l === 'false');
    }
    kp.get = function (el, name) {
        if (!el)
            return null;
        var l = name.toLowerCase();
        var p = PROPS[l];
        if (p && p in el)
            return text(el[p]);
        if (el.hasAttribute(name))
            return el.getAttribute(name);
        if (name in el)
            return text(el[name]);
        var keys = Object.keys(el);
        for (var i = 0; i < keys.length; ++i)
            if (keys[i].toLowerCase() === l && keys[i] !== '__kpx')
                return text(el[keys[i]]);
        return null;
    };
    kp.has = function (el, name) {
        return !!el && (el.hasAttribute(name) || kp.get(el, name) !== null);
    };
    kp.set = function (el, name, value) {
        if (!el)
            return 0;
        var l = name.toLowerCase();
        var p = PROPS[l];
        if (p && p in el) {
            if (BOOLS[l])
                el[p] = truthy(value);
            else
                el[p] = value;
            if (l === 'innerhtml')
                kp.expando(kp.scan(value));
            return 1;
        }
        el.setAttribute(name, value);
        return 1;
    };
    kp.unset = function (el, name) {
        if (!el)
            return 0;
        el.removeAttribute(name);
        return 1;
    };

    // Expando attributes: a markup attribute reads and writes as a property of the same name (any case the
    // page text uses), and a property set by script reads back as the attribute.
    var probes = null;
    function isNative(n) {
        if (!probes) {
            probes = ['input', 'select', 'textarea', 'table', 'tbody', 'tr', 'td', 'a', 'img', 'div', 'span',
                      'font', 'form', 'button', 'option', 'body', 'iframe', 'label', 'p', 'object']
                .map(function (t) { return document.createElement(t); });
        }
        for (var i = 0; i < probes.length; ++i)
            if (n in probes[i])
                return true;
        return false;
    }
    kp.defined = {};
    // Attribute names of the markup (also markup built in script strings), in the case the page writes them.
    kp.scan = function (html) {
        var out = [], seen = {};
        var tags = String(html).match(/<[A-Za-z][^<>]*>/g) || [];
        var re = /\s([A-Za-z_][A-Za-z0-9_]*)\s*=/g, m;
        for (var i = 0; i < tags.length; ++i) {
            re.lastIndex = 0;
            while ((m = re.exec(tags[i])) !== null) {
                if (!seen[m[1]]) {
                    seen[m[1]] = 1;
                    out.push(m[1]);
                }
            }
        }
        return out;
    };
    kp.expando = function (names) {
        names.forEach(function (n) {
            if (kp.defined[n] || n.indexOf('on') === 0 || isNative(n))
                return;
            kp.defined[n] = 1;
            // Unscopable: inline handlers of elements without the attribute still see the page's globals.
            try { Element.prototype[Symbol.unscopables][n] = true; } catch (e) { }
            Object.defineProperty(Element.prototype, n, {
                configurable: true,
                get: function () {
                    var s = this.__kpx ? this.__kpx[n] : undefined;
                    if (this.hasAttribute(n)) {
                        var a = this.getAttribute(n);
                        return (s !== undefined && s !== null && String(s) === a) ? s : a;
                    }
                    return s;
                },
                set: function (v) {
                    if (!Object.prototype.hasOwnProperty.call(this, '__kpx'))
                        Object.defineProperty(this, '__kpx', { value: {}, enumerable: false });
                    this.__kpx[n] = v;
                    if (v === null || v === undefined)
                        this.removeAttribute(n);
                    else
                        this.setAttribute(n, String(v));
                }
            });
        });
    };

    // Old event model.
    if (!Element.prototype.attachEvent) {
        var wrap = new WeakMap();
        var attach = function (type, fn) {
            if (!wrap.has(fn))
                wrap.set(fn, function (e) { return fn.call(this, e); });
            this.addEventListener(String(type).replace(/^on/, ''), wrap.get(fn), false);
            return true;
        };
        var detach = function (type, fn) {
            if (wrap.has(fn))
                this.removeEventListener(String(type).replace(/^on/, ''), wrap.get(fn), false);
        };
        Element.prototype.attachEvent = attach;
        Element.prototype.detachEvent = detach;
        Document.prototype.attachEvent = attach;
        Document.prototype.detachEvent = detach;
        window.attachEvent = attach;
        window.detachEvent = detach;
        Element.prototype.fireEvent = function (type) {
            var name = String(type).replace(/^on/, '');
            var e = new Event(name, { bubbles: true, cancelable: true });
            return this.dispatchEvent(e);
        };
    }
    // The element the mouse went to (mouseout) or came from (mouseover).
    if (window.MouseEvent && !('toElement' in MouseEvent.prototype)) {
        Object.defineProperty(MouseEvent.prototype, 'toElement', {
            configurable: true,
            get: function () { return this.type === 'mouseout' ? this.relatedTarget : this.target; } });
        Object.defineProperty(MouseEvent.prototype, 'fromElement', {
            configurable: true,
            get: function () { return this.type === 'mouseover' ? this.relatedTarget : this.target; } });
    }
    if (!('currentStyle' in Element.prototype)) {
        Object.defineProperty(Element.prototype, 'currentStyle', {
            configurable: true, get: function () { return window.getComputedStyle(this); } });
    }

    // ---- the command channel -----------------------------------------------------------------------------
    kp.queue = [];
    kp.host = null;
    kp.post = function (url) {
        if (kp.host)
            kp.host.navigate(url);
        else
            kp.queue.push(url);
    };
    var connected = false;
    function connect() {
        if (connected || !(window.qt && qt.webChannelTransport && window.QWebChannel))
            return;
        connected = true;
        new QWebChannel(qt.webChannelTransport, function (ch) {
            kp.host = ch.objects.kpHost;
            var q = kp.queue;
            kp.queue = [];
            q.forEach(function (u) { kp.host.navigate(u); });
        });
    }
    connect();
    // put in as the document is made, the transport may come later in its load
    if (!connected)
        document.addEventListener('DOMContentLoaded', connect);
    // The address as the page wrote it; a relative command is taken against "about:blank".
    kp.resolve = function (url) {
        url = String(url);
        if (/^about:/i.test(url))
            return url;
        if (/^[A-Za-z][A-Za-z0-9+.\-]*:/.test(url) || url.charAt(0) === '/' || url.charAt(0) === '\\')
            return null;
        return 'about:' + url;
    };
    kp.refused = [];
    kp.send = function (url) {
        var r = kp.resolve(url);
        if (r === null) {
            kp.refused.push(String(url));
            if (kp.host)
                kp.host.refuse(String(url));
            return;
        }
        kp.post(r);
    };
    window.navigate = function (url) { kp.send(url); };

    // Clicks on anchors whose href is a command. The engine's own navigation is always stopped; the command is
    // sent after the page's handlers ran, unless one of them cancelled the click (return false, preventDefault,
    // returnValue = false).
    var wrapped = new WeakSet();
    kp.onclick = function (ev) {
        var t = ev.target;
        var a = t && t.closest ? t.closest('a[href]') : null;
        if (!a)
            return;
        var href = a.getAttribute('href');
        if (href === null || href === '' || href.charAt(0) === '#')
            return;
        // A "javascript:" link runs its code as a task of the page: run by the engine as a navigation, a
        // command it sends would find the page unable to answer the host until the command ended.
        var jsCode = null;
        var m = /^\s*javascript:([\s\S]*)$/i.exec(href);
        if (m) {
            jsCode = m[1];
            try { jsCode = decodeURIComponent(jsCode); } catch (e) {}
        }
        if (a.target && a.target !== '_self' && a.target !== '_top')
            return;
        var state = { prevented: false };
        var path = ev.composedPath ? ev.composedPath() : [];
        path.forEach(function (el) {
            if (!el || el.nodeType !== 1 || typeof el.onclick !== 'function' || wrapped.has(el.onclick))
                return;
            var orig = el.onclick;
            var w = function (e) {
                var r = orig.apply(this, arguments);
                if (r === false && e && e.__kpState)
                    e.__kpState.prevented = true;
                return r;
            };
            wrapped.add(w);
            el.onclick = w;
        });
        var nativePrevent = Event.prototype.preventDefault;
        Object.defineProperty(ev, '__kpState', { value: state });
        Object.defineProperty(ev, 'preventDefault', { value: function () { state.prevented = true; } });
        Object.defineProperty(ev, 'returnValue', {
            get: function () { return !state.prevented; },
            set: function (v) { if (v === false) state.prevented = true; } });
        Object.defineProperty(ev, 'defaultPrevented', { get: function () { return state.prevented; } });
        nativePrevent.call(ev);
        if (jsCode !== null) {
            // The code runs after the click's handlers, in the page's global scope, as the link would.
            setTimeout(function () {
                if (!state.prevented)
                    (0, eval)(jsCode);
            }, 0);
            return;
        }
        setTimeout(function () {
            if (!state.prevented)
                kp.send(href);
        }, 0);
    };
    // ---- the page's own pending work ---------------------------------------------------------------------
    // Timeouts shorter than a second that have not run yet (clock-like ones of a second and more are left
    // out), the input events the page got by kind (and where the pointer last moved to), and the frames
    // painted when asked for one.
    kp.timers = {};
    kp.seen = { keydown: 0, keyup: 0, mousedown: 0, mouseup: 0, mousemove: 0 };
    kp.frames = 0;
    var nativeTimeout = window.setTimeout, nativeClear = window.clearTimeout;
    (function () {
        var st = window.setTimeout, ct = window.clearTimeout, ci = window.clearInterval;
        window.setTimeout = function (fn, ms) {
            var args = Array.prototype.slice.call(arguments, 2), id;
            id = st.call(window, function () {
                delete kp.timers[id];
                if (typeof fn === 'function')
                    fn.apply(window, args);
                else
                    (0, eval)(String(fn));
            }, ms);
            if (!(Number(ms) >= 1000))
                kp.timers[id] = 1;
            return id;
        };
        window.clearTimeout = function (id) { delete kp.timers[id]; return ct.call(window, id); };
        window.clearInterval = function (id) { delete kp.timers[id]; return ci.call(window, id); };
    })();
    var frameAsked = false;
    // -2: timeouts wait or the document loads; -1: done and not shown; else the frames painted so far.
    kp.idle = function () {
        for (var t in kp.timers)
            return -2;
        if (document.readyState !== 'complete')
            return -2;
        if (document.visibilityState !== 'visible')
            return -1;
        if (!frameAsked) {
            frameAsked = true;
            requestAnimationFrame(function () {
                requestAnimationFrame(function () { frameAsked = false; ++kp.frames; });
            });
        }
        return kp.frames;
    };
    kp.movedTo = '';
    var countInput = function (e) {
        if (e.type in kp.seen)
            ++kp.seen[e.type];
        if (e.type === 'mousemove')
            kp.movedTo = e.clientX + ',' + e.clientY;
    };

    kp.listen = function () {
        window.removeEventListener('click', kp.onclick, true);
        window.addEventListener('click', kp.onclick, true);
        for (var k in kp.seen) {
            window.removeEventListener(k, countInput, true);
            window.addEventListener(k, countInput, true);
        }
    };
    kp.listen();

    // ---- the links' pictures ------------------------------------------------------------------------------
    // The pictures loaded ahead (kept, so that the engine keeps them for the pages written later).
    kp.pictures = [];
    kp.preload = function (srcs) {
        kp.pictures = srcs.map(function (src) {
            var img = new Image();
            img.src = src;
            img.decode().catch(function () { });
            return img;
        });
    };
    // A written page whose links' pictures are still loading is not shown until they are (a second and a
    // half at most): its command row would stand there as bare text, and move when they come.
    var holdSheet = null, holdTimer = 0;
    function picturesLoading() {
        var imgs = document.querySelectorAll('a img');
        for (var i = 0; i < imgs.length; ++i)
            if (!imgs[i].complete)
                return true;
        return false;
    }
    function showPage() {
        if (!kp.held)
            return;
        kp.held = false;
        nativeClear.call(window, holdTimer);
        document.adoptedStyleSheets = document.adoptedStyleSheets.filter(function (s) { return s !== holdSheet; });
    }
    function pictureDone() {
        if (kp.held && !picturesLoading())
            showPage();
    }
    kp.held = false;
    kp.holdForPictures = function () {
        showPage();
        if (!picturesLoading())
            return;
        if (!holdSheet) {
            holdSheet = new CSSStyleSheet();
            holdSheet.replaceSync('body{opacity:0 !important}');
        }
        kp.held = true;
        document.adoptedStyleSheets = document.adoptedStyleSheets.concat([holdSheet]);
        document.addEventListener('load', pictureDone, true);
        document.addEventListener('error', pictureDone, true);
        holdTimer = nativeTimeout.call(window, showPage, 1500);
    };

    // ---- host calls --------------------------------------------------------------------------------------
    kp.write = function (html) {
        var last = setTimeout(function () {}, 0);
        for (var i = 0; i <= last; ++i) {
            clearTimeout(i);
            clearInterval(i);
        }
        kp.reset();
        frameAsked = false;
        kp.expando(kp.scan(html));
        document.open('text/html');
        document.write(html);
        document.close();
        kp.listen();
        kp.holdForPictures();
        // the host loads the next page ahead once this one is drawn
        if (html && kp.host && kp.host.framed)
            requestAnimationFrame(function () { requestAnimationFrame(function () { kp.host.framed(); }); });
        return 1;
    };
    // The named and id'd elements: name -> handle (-1 when several elements share it).
    kp.named = function () {
        return document.querySelectorAll('[id],[name]');
    };
    kp.keys = function (els) {
        var keys = {};
        for (var i = 0; i < els.length; ++i) {
            var el = els[i], id = kp.ref(el);
            var k1 = el.id, k2 = el.getAttribute('name');
            if (k1) {
                if (keys[k1] === undefined) keys[k1] = id;
                else if (keys[k1] !== id) keys[k1] = -1;
            }
            if (k2 && k2 !== k1) {
                if (keys[k2] === undefined) keys[k2] = id;
                else if (keys[k2] !== id) keys[k2] = -1;
            }
        }
        return keys;
    };
    // One attribute of every named element, in one call (with the names when asked).
    kp.column = function (name, withKeys) {
        var els = kp.named(), vals = {};
        var out = { v: vals };
        if (withKeys)
            out.k = kp.keys(els);
        for (var i = 0; i < els.length; ++i) {
            var v = kp.get(els[i], name);
            if (v !== null)
                vals[kp.ref(els[i])] = String(v);
        }
        return JSON.stringify(out);
    };
    kp.metrics = function (el) {
        if (!el)
            return null;
        return [el.offsetLeft, el.offsetTop, el.offsetWidth, el.offsetHeight, el.scrollLeft, el.scrollTop,
                el.clientWidth, el.clientHeight, kp.ref(el.offsetParent)];
    };
    kp.call = function (name, args) {
        var f = window[name];
        if (typeof f !== 'function')
            return { ok: 0, err: 'no function' };
        try {
            var r = f.apply(window, args);
            return { ok: 1, v: (r === undefined || typeof r === 'object' || typeof r === 'function') ? null : r };
        } catch (e) {
            return { ok: 0, err: String(e && e.message || e) };
        }
    };
    kp.insertRow = function (t, i) {
        try { return t ? kp.ref(t.insertRow(i)) : 0; } catch (e) { return 0; }
    };
    kp.deleteRow = function (t, i) {
        try { if (!t) return 0; t.deleteRow(i); return 1; } catch (e) { return 0; }
    };
    kp.insertCell = function (r, i) {
        try { return r && r.insertCell ? kp.ref(r.insertCell(i)) : 0; } catch (e) { return 0; }
    };
    kp.deleteCell = function (r, i) {
        try { if (!r || !r.deleteCell) return 0; r.deleteCell(i); return 1; } catch (e) { return 0; }
    };
    // rows: [[[attributes name, value, ...], innerHTML], ...] per row; the number of rows made. The rows'
    // markup is parsed once and the rows moved into place, as insertRow would put them.
    function attrMarkup(v) { return String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;'); }
    kp.insertRows = function (t, i, rows) {
        try {
            if (!t || !t.rows || i > t.rows.length) return 0;
            var html = '';
            for (var r = 0; r < rows.length; ++r) {
                html += '<tr>';
                var cells = rows[r];
                for (var c = 0; c < cells.length; ++c) {
                    var a = cells[c][0];
                    html += '<td';
                    for (var k = 0; k + 1 < a.length; k += 2) {
                        var n = String(a[k]);
                        html += ' ' + (n.toLowerCase() === 'classname' ? 'class' : n) + '="' + attrMarkup(a[k + 1]) + '"';
                    }
                    html += '>' + (cells[c][1] || '') + '</td>';
                }
                html += '</tr>';
            }
            var holder = document.createElement('tbody');
            holder.innerHTML = html;
            var made = holder.rows.length;
            if (made !== rows.length) return 0;
            // before the row at i, else after the last row, in an empty table into its last body
            var n = t.rows.length;
            var before = i >= 0 && i < n ? t.rows[i] : null, parent;
            if (before)
                parent = before.parentNode;
            else if (n)
                parent = t.rows[n - 1].parentNode;
            else if (t.tBodies.length)
                parent = t.tBodies[t.tBodies.length - 1];
            else
                parent = t.appendChild(document.createElement('tbody'));
            var frag = document.createDocumentFragment();
            while (holder.firstChild)
                frag.appendChild(holder.firstChild);
            parent.insertBefore(frag, before);
            kp.expando(kp.scan(html));
            return made;
        } catch (e) { return 0; }
    };
    kp.deleteRows = function (t, first) {
        var gone = 0;
        try {
            if (!t || !t.rows) return 0;
            for (var r = t.rows.length - 1; r >= first && r >= 0; --r) {
                t.deleteRow(r);
                ++gone;
            }
        } catch (e) { }
        return gone;
    };
})();

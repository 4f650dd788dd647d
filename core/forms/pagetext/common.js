// Common page library: keys, the picker button, talk-back to the view, tool tips, pop-up menus,
// conditions, byte lengths, check-box levels, row selection and detail-row deletion.
function kpAttr(el, n) {
	if (!el) return null;
	var v = el.getAttribute ? el.getAttribute(n) : null;
	if (v === null && el[n] !== undefined && el[n] !== null) v = String(el[n]);
	return v;
}
function kpSetAttr(el, n, v) {
	if (el) el.setAttribute(n, String(v));
}
function kpById(id) {
	var e = document.getElementById(id);
	if (!e) {
		var l = document.getElementsByName(id);
		if (l.length > 0) e = l[0];
	}
	return e;
}
function kpEvent(e) {
	return e || window.event;
}
function kpStop(e) {
	e = kpEvent(e);
	if (!e) return;
	e.returnValue = false;
	e.cancelBubble = true;
	if (e.preventDefault) e.preventDefault();
	if (e.stopPropagation) e.stopPropagation();
}
function kpCell(el) {
	while (el && el.tagName != 'TD' && el.tagName != 'TH') el = el.parentElement;
	return el;
}
function kpRow(el) {
	while (el && el.tagName != 'TR') el = el.parentElement;
	return el;
}
function kpTable(el) {
	while (el && el.tagName != 'TABLE') el = el.parentElement;
	return el;
}
function kpIsHidden(el) {
	if (!el || el.type == 'hidden' || el.disabled) return true;
	return el.offsetWidth == 0 && el.offsetHeight == 0;
}
function kpIsNum(s) {
	return s !== null && s !== undefined && String(s).replace(/\s/g, '') != '' && !isNaN(Number(s));
}
function kpRowSuffix(name) {
	name = String(name || '');
	if (name.indexOf('_sum') >= 0) return '';
	var p = name.lastIndexOf('_');
	return p < 0 ? '' : name.substring(p);
}
function CallCtrlEventMethod(ctrlName, methodName) {
	try {
		var c = kpById(ctrlName);
		if (c && typeof c[methodName] == 'function') c[methodName]();
	} catch (e) {}
}
String.prototype.byteCount = function () {
	var n = 0;
	for (var i = 0; i < this.length; i++) n += this.charCodeAt(i) > 255 ? 2 : 1;
	return n;
};
function checkLen(ctrl, caption) {
	var max = ctrl.maxLength;
	if (max === undefined || max === null || max < 0) {
		var a = kpAttr(ctrl, 'maxLength');
		max = kpIsNum(a) ? parseInt(a, 10) : -1;
	}
	if (max >= 0 && String(ctrl.value).byteCount() > max) {
		alert((caption ? caption + '的' : '') + '内容不能超过 ' + max + ' 个字节（每个汉字占两个字节）');
		try { ctrl.focus(); } catch (e) {}
		return false;
	}
	return true;
}
function kpDblHandler(ctrl) {
	var h = ctrl.getAttribute ? ctrl.getAttribute('ondblclick') : null;
	if (!h && typeof ctrl.ondblclick == 'function') h = String(ctrl.ondblclick);
	return h || '';
}
function kpNarrow(ctrl) {
	var td = kpCell(ctrl);
	if (!td) return;
	var w = td.clientWidth - 18;
	if (w < 1) w = 1;
	ctrl.style.boxSizing = 'border-box';
	ctrl.style.width = w + 'px';
}
function onInputFocus(ctrl) {
	ctrl.style.backgroundColor = 'infobackground';
	var h = kpDblHandler(ctrl);
	if (h == '') return;
	var td = kpCell(ctrl);
	var l = document.getElementById('getFKLayer');
	if (!td || !l) return;
	td.style.backgroundColor = 'infobackground';
	kpNarrow(ctrl);
	if (ctrl.nextSibling) td.insertBefore(l, ctrl.nextSibling);
	else td.appendChild(l);
	kpSetAttr(l, 'relateCtrl', ctrl.name);
	var hint = '';
	if (h.indexOf('onGetFkInfo') >= 0) hint = '点击此处调出关联信息';
	else if (h.indexOf('pickdate') >= 0) hint = '点击此处调出日期输入框';
	else if (h.indexOf('pickmonth') >= 0) hint = '点击此处调出月份输入框';
	else if (h.indexOf('picktime') >= 0) hint = '点击此处调出时间输入框';
	else if (h.indexOf('bigtxt') >= 0) hint = '点击此处调出大文本输入框';
	l.title = hint;
	l.alt = hint;
	l.style.display = '';
	l.style.visibility = 'visible';
}
function onInputBlur(ctrl) {
	ctrl.style.backgroundColor = 'transparent';
	if (kpDblHandler(ctrl) != '') {
		var td = kpCell(ctrl);
		if (td) td.style.backgroundColor = '';
		ctrl.style.width = '';
		ctrl.style.boxSizing = '';
		var l = document.getElementById('getFKLayer');
		if (l) {
			l.style.display = 'none';
			document.body.appendChild(l);
		}
	}
	return true;
}
function onMDGetFKImg() {
	var l = document.getElementById('getFKLayer');
	var c = l ? kpById(kpAttr(l, 'relateCtrl')) : null;
	if (!c) return;
	c.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
}
function onResize() {
	var l = document.getElementById('getFKLayer');
	if (!l || l.style.display == 'none') return;
	var c = kpById(kpAttr(l, 'relateCtrl'));
	if (c) kpNarrow(c);
}
function onFKInputBlur(ctrl, DOID) {
	onInputBlur(ctrl);
	var old = kpAttr(ctrl, 'oldValue');
	if (old === null) old = '';
	if (ctrl.value != old) window.navigate('fkblur?' + ctrl.name + '|' + DOID);
}
function onInpMouseOver(ctrl, DOID) {
	popTT(ctrl, DOID);
}
function onInpMouseOut(ctrl, DOID) {
	toolTip();
}
function getIndex(frm, input) {
	for (var i = 0; i < frm.elements.length; i++)
		if (frm.elements[i] == input) return i;
	return -1;
}
function kpFocus(el) {
	try { el.focus(); } catch (e) {}
}
function onEnter(frm, ctrl, event) {
	var e = kpEvent(event);
	var k = e.keyCode;
	var loose = ctrl.value == '' || (ctrl.tagName == 'SELECT' && !ctrl.multiple) || ctrl.readOnly;
	var els = frm.elements, n = els.length, idx = getIndex(frm, ctrl), i;
	if (k == 13 || (k == 39 && (e.ctrlKey || loose))) {
		if (k == 13 && e.ctrlKey) {
			kpStop(e);
			if (typeof ctrl.onclick == 'function') return ctrl.onclick();
			if (typeof ctrl.ondblclick == 'function') return ctrl.ondblclick();
			return true;
		}
		for (i = idx + 1; i < n; i++)
			if (!kpIsHidden(els[i]) && !els[i].readOnly) { kpFocus(els[i]); return true; }
		for (i = 0; i < n; i++)
			if (!kpIsHidden(els[i])) { kpFocus(els[i]); return true; }
		return true;
	}
	if (k == 37 && (e.ctrlKey || loose)) {
		for (i = idx - 1; i >= 1; i--)
			if (!kpIsHidden(els[i]) && !els[i].readOnly) { kpFocus(els[i]); return true; }
		for (i = n - 1; i >= 0; i--)
			if (!kpIsHidden(els[i])) { kpFocus(els[i]); return true; }
		return true;
	}
	if (k == 38 || k == 40) return onArrowKey(frm, ctrl, e);
	return true;
}
function kpGrid(el) {
	var d = kpAttr(el, 'doid'), r = kpAttr(el, 'rowIdx'), c = kpAttr(el, 'colIdx');
	if (!kpIsNum(d) || !kpIsNum(r) || !kpIsNum(c)) return null;
	return { d: Number(d), r: Number(r), c: Number(c) };
}
function onArrowKey(frm, ctrl, event) {
	var e = kpEvent(event);
	var up = e.keyCode == 38;
	if (kpIsHidden(ctrl)) return true;
	if (ctrl.tagName == 'TEXTAREA' && !ctrl.readOnly && ctrl.value != '') return true;
	if (ctrl.tagName == 'SELECT' && !ctrl.disabled) return true;
	var me = kpGrid(ctrl);
	if (!me) return true;
	var els = frm.elements, idx = getIndex(frm, ctrl), kept = null, keptRow = null;
	for (var i = up ? idx - 1 : idx + 1; i >= 0 && i < els.length; i += up ? -1 : 1) {
		var el = els[i];
		if (kpIsHidden(el) || el.tagName == 'TEXTAREA') continue;
		var g = kpGrid(el);
		if (!g || (g.d == me.d && g.r == me.r)) continue;
		if (up) {
			if (g.c <= me.c) { kpFocus(el); return true; }
			continue;
		}
		if (kept && g.r != keptRow) { kpFocus(kept); return true; }
		if (g.c == me.c) { kpFocus(el); return true; }
		if (g.c < me.c) { kept = el; keptRow = g.r; continue; }
		kpFocus(kept || el);
		return true;
	}
	return true;
}
function kpFn(name) {
	return typeof window[name] == 'function';
}
function kpMode() {
	var f = document.frmMain;
	return f && f.currMode ? f.currMode.value : '';
}
function onAcceKey() {
	var e = window.event;
	if (!e) return true;
	var k = e.keyCode, ca = e.ctrlKey || e.altKey, mode = kpMode(), el;
	if (ca && k == 82) {
		if (mode == 'input' && kpFn('onClear')) { kpStop(e); onClear(false); }
		else if (mode == 'query' && kpFn('onRefresh')) { kpStop(e); onRefresh(); }
		return false;
	}
	if (ca && k == 83 && kpFn('onSave')) {
		kpStop(e);
		if (mode == 'input') onSave();
		else if (mode == 'modify' && kpFn('onSvMdfy')) onSvMdfy();
		else if (mode == 'batInp' && kpFn('onSvBatInp')) onSvBatInp();
		return false;
	}
	if (e.altKey && (k == 76 || k == 81 || k == 86) && kpFn('onQuery')) {
		kpStop(e);
		if (mode == 'input') {
			if (k == 76) { if (kpFn('onClear')) onClear(true); onQuery(1, 1); }
			else if (k == 81) onQuery(1, 1);
			else onQuery(1, 0);
		}
		return false;
	}
	if (ca && k >= 49 && k <= 52 && kpFn('onTraverse')) { kpStop(e); onTraverse(k - 48); return false; }
	if (ca && k == 80 && kpFn('onPrint')) { kpStop(e); onPrint(1); return false; }
	if (ca && k == 76 && (el = kpById('viewFuncName'))) {
		kpStop(e);
		if (kpFn(el.value)) window[el.value]();
		return false;
	}
	if (ca && k == 69 && kpFn('onExit')) { kpStop(e); onExit(); return false; }
	if (ca && k == 66 && kpFn('onBack')) { kpStop(e); if (mode != 'input') onBack(); return false; }
	if (ca && k == 75) {
		kpStop(e);
		if (mode == 'query') {
			if (kpFn('onStat')) onStat(0, 0);
			else if (kpFn('onQuery')) onQuery(0, 0);
		}
		return false;
	}
	if (e.ctrlKey && e.shiftKey && k == 65 && (el = kpById('AddRowFuncName'))) {
		kpStop(e);
		if (kpFn(el.value)) window[el.value]();
		return false;
	}
	if (ca && k == 68 && (el = kpById('DeleteRowForInput'))) {
		kpStop(e);
		var r = kpById('deleteRowofID');
		onDeleteRow(el.value == 'true', r ? r.value : '');
		return false;
	}
	if (k >= 112 && k <= 123) { kpStop(e); return false; }
	return true;
}
function kpCheckSet(box, on, val) {
	box.checked = on;
	box.value = on ? (val == '.' ? '..' : val) : '.';
	var c = kpAttr(box, 'kpModCount');
	kpSetAttr(box, 'kpUnSelModCount', on ? 0 : (kpIsNum(c) ? c : 0));
}
function kpCheckCount(box, delta, val) {
	var n = Number(kpAttr(box, 'kpUnSelModCount')) || 0;
	n += delta;
	if (n < 0) n = 0;
	kpSetAttr(box, 'kpUnSelModCount', n);
	box.checked = n == 0;
	box.value = n == 0 ? (val == '.' ? '..' : val) : '.';
}
function kpRowBoxes(cell) {
	var out = [];
	if (!cell) return out;
	var l = cell.getElementsByTagName('INPUT');
	for (var i = 0; i < l.length; i++) if (l[i].type == 'checkbox') out.push(l[i]);
	return out;
}
function onClickCheck(ctrl, val) {
	var on = ctrl.checked;
	ctrl.value = on ? (val == '.' ? '..' : val) : '.';
	var lv = kpAttr(ctrl, 'kpLevel');
	if (lv === null || lv === '') return;
	var c = kpAttr(ctrl, 'kpModCount');
	kpSetAttr(ctrl, 'kpUnSelModCount', on ? 0 : (kpIsNum(c) ? c : 0));
	var tr = kpRow(ctrl), i, b;
	if (lv == '1') {
		for (var row = tr ? tr.nextElementSibling : null; row; row = row.nextElementSibling) {
			var first = row.cells.length > 0 ? kpRowBoxes(row.cells[0]) : [];
			if (first.length > 0 && kpAttr(first[0], 'kpLevel') == '1') break;
			if (first.length > 0) kpCheckSet(first[0], on, val);
			b = row.cells.length > 1 ? kpRowBoxes(row.cells[1]) : [];
			for (i = 0; i < b.length; i++) kpCheckSet(b[i], on, val);
		}
		return;
	}
	var parent = kpById(kpAttr(ctrl, 'kpParentName'));
	if (lv == '2') {
		if (parent) kpCheckCount(parent, on ? -1 : 1, val);
		b = tr && tr.cells.length > 1 ? kpRowBoxes(tr.cells[1]) : [];
		for (i = 0; i < b.length; i++) kpCheckSet(b[i], on, val);
		return;
	}
	if (lv == '3' && parent) {
		var was = parent.checked;
		kpCheckCount(parent, on ? -1 : 1, val);
		if (was != parent.checked) {
			var top = kpById(kpAttr(parent, 'kpParentName'));
			if (top) kpCheckCount(top, parent.checked ? -1 : 1, val);
		}
	}
}
function kpSetInput(name, v) {
	var el = kpById(name);
	if (el) el.value = v;
}
function kpInputVal(name) {
	var el = kpById(name);
	return el ? el.value : '';
}
function KeyDownCtrl() {
	KeyDownCtrlNew('mouseOnTr2', 2, false, '');
}
function KeyUpCtrl() {
	var e = window.event;
	if (e && e.keyCode == 17) kpSetInput('isCtrlDown', '0');
}
function KeyDownCtrlNew(onStyle, beginRowIdx, isMainTableID, DOID) {
	var e = window.event;
	if (!e) return;
	if (e.keyCode == 17) { kpSetInput('isCtrlDown', '1'); return; }
	if (e.keyCode == 38) kpSetInput('isArrowUpDown', '1');
	else if (e.keyCode == 40) kpSetInput('isArrowAdownDown', '1');
	else return;
	kpStop(e);
	onClickTr(onStyle, beginRowIdx, isMainTableID, DOID);
}
var kpLastTable = null;
function onClickTr(onStyle, beginRowIdx, isMainTableID, DOID) {
	var e = window.event;
	var src = e ? (e.srcElement || e.target) : null;
	if (src && src.tagName == 'TABLE') return;
	var up = kpInputVal('isArrowUpDown') == '1', down = kpInputVal('isArrowAdownDown') == '1';
	var tr = kpRow(src), table = kpTable(tr);
	if (!table && (up || down)) table = kpLastTable || document.getElementById('DataTable1');
	if (!table) { kpSetInput('isArrowUpDown', '0'); kpSetInput('isArrowAdownDown', '0'); return; }
	kpLastTable = table;
	var tid = table.id ? table.id : 'DataTable1';
	var begin = Number(beginRowIdx);
	var prev = kpInputVal(tid + 'SRI');
	prev = kpIsNum(prev) ? Number(prev) : begin;
	var rows = table.rows, last = rows.length - 1, idx;
	if (prev >= 0 && prev < rows.length) rows[prev].className = 'tdQueryResult';
	if (up) idx = prev <= begin ? last : prev - 1;
	else if (down) idx = prev >= last ? begin : prev + 1;
	else if (tr) idx = tr.rowIndex;
	else return;
	kpSetInput('isArrowUpDown', '0');
	kpSetInput('isArrowAdownDown', '0');
	if (idx < 0 || idx >= rows.length) return;
	rows[idx].className = onStyle;
	kpSetInput(tid + 'SRI', idx);
	var key = rows[idx].cells.length > 1 ? rows[idx].cells[1].innerText : '';
	if (isMainTableID === true || isMainTableID == '1' || isMainTableID == 'true') {
		kpSetInput('mainTableID', key);
		window.navigate('clicktr');
	} else if (DOID !== undefined && DOID !== null && String(DOID) != '') {
		kpSetInput('detailTableID', key);
		window.navigate('clicktr?' + DOID + '|');
	}
}
function recCurrRowIdx(doid) {
	var e = window.event;
	var src = e ? (e.srcElement || e.target) : null;
	if (!src) return;
	var t = src.tagName;
	var cur = kpById('currRowIdx_' + doid);
	if (t != 'TD' && t != 'INPUT' && t != 'TEXTAREA') return;
	var td = kpCell(src);
	if (!td) {
		if (cur) { cur.value = ''; kpSetAttr(cur, 'postfixRowIdx', '0'); }
		return;
	}
	var tr = kpRow(td);
	var sn = tr && tr.cells.length > 0 ? tr.cells[0].innerText.replace(/\s/g, '') : '';
	if (!kpIsNum(sn) || !cur) return;
	var named = src.name ? src : null;
	if (!named) {
		var l = tr.querySelectorAll('input[name*="_"],select[name*="_"],textarea[name*="_"]');
		if (l.length > 0) named = l[0];
	}
	cur.value = Number(sn) - 1;
	if (named) {
		var nm = String(named.name);
		kpSetAttr(cur, 'postfixRowIdx', nm.substring(nm.lastIndexOf('_') + 1));
	}
}
function onDeleteRow(bForInput, doid) {
	var cnt = kpById('rowCount_' + doid), cur = kpById('currRowIdx_' + doid);
	var n = cnt ? Number(cnt.value) || 0 : 0;
	if (n <= 0) { alert('现在已没有数据行！'); return; }
	var idx, confirmed = false;
	if (!cur || cur.value === '' || !kpIsNum(cur.value)) {
		if (!confirm('当前未选择任何行，是否要删除最后一行？')) return;
		idx = n - 1;
		confirmed = true;
	} else {
		idx = Number(cur.value);
	}
	var table = document.getElementById('DataTable' + doid);
	if (!table) return;
	var row = table.rows[idx + 1];
	if (!row) return;
	if (kpAttr(row, 'isRecUpdRO') == '1') { alert('不能删除只读行！'); return; }
	if (!confirmed && !confirm('确定要删除第 ' + (idx + 1) + ' 行吗？')) return;
	var i, j;
	for (i = idx + 2; i < table.rows.length; i++) {
		var c0 = table.rows[i].cells[0];
		if (c0 && kpIsNum(c0.innerText)) c0.innerText = Number(c0.innerText) - 1;
	}
	if (!bForInput && row.cells.length > 1) {
		var keyCtl = row.cells[1].querySelector('input,select,textarea');
		if (keyCtl && kpAttr(keyCtl, 'KPIsIDField') == '1' && keyCtl.value != '') {
			var del = kpById('deletedRowsID_' + doid);
			if (del) del.value += keyCtl.value.replace(/%/g, '%25').replace(/,/g, '%2C') + ',';
		}
	}
	for (j = 1; j < row.cells.length; j++) {
		var ctls = row.cells[j].querySelectorAll('input,select,textarea');
		for (i = 0; i < ctls.length; i++) {
			if (typeof ctls[i].onchange != 'function') continue;
			ctls[i].value = '';
			try { ctls[i].onchange(); } catch (x) {}
		}
	}
	var l = document.getElementById('getFKLayer');
	if (l && row.contains(l)) document.body.appendChild(l);
	var keep = kpKeepLayout(table);
	table.deleteRow(idx + 1);
	cnt.value = n - 1;
	if (cur) cur.value = '';
	if (l) document.body.appendChild(l);
	kpRecalcTableSums(table);
	keep();
}
// The column totals of a detail table made again from the rows it still has; each total that moved
// runs its own formulas (head totals, amounts in words).
function kpRecalcTableSums(table) {
	var sums = table.querySelectorAll('input[name$="_sum"]');
	for (var i = 0; i < sums.length; i++) {
		var s = sums[i], field = s.name.substring(0, s.name.length - 4);
		var re = new RegExp('^' + field.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '_[0-9]+$');
		var els = table.querySelectorAll('input,select,textarea'), t = 0, dec = 0;
		for (var j = 0; j < els.length; j++) {
			if (!els[j].name || !re.test(els[j].name)) continue;
			var v = String(els[j].value).replace(/,/g, '');
			if (v.replace(/\s/g, '') == '' || isNaN(v)) continue;
			t += parseFloat(v);
			var p = v.indexOf('.');
			if (p >= 0 && v.length - p - 1 > dec) dec = v.length - p - 1;
		}
		t = parseFloat(t.toPrecision(15));
		var text = t == 0 ? '' : t.toFixed(Math.min(dec, 20));
		var was = String(s.value).replace(/,/g, '');
		var moved = text == '' ? (was.replace(/\s/g, '') != '' && !(kpIsNum(was) && parseFloat(was) == 0)) : !(kpIsNum(was) && parseFloat(was) == t);
		if (moved) {
			s.value = text;
			s.setAttribute('oldValue', text);
			if (typeof s.onchange == 'function') { try { s.onchange(); } catch (x) {} }
		}
		var w = kpById(field + '_capsSum');
		if (w && typeof convertMoney == 'function') w.value = convertMoney(s.value);
	}
}
// Keeps what follows a detail table where it was while a row leaves it: a spacer under the table
// holds the height the table had, and gives it back as rows are added again.
function kpKeepLayout(table) {
	var before = table.offsetHeight;
	return function () {
		if (!table.parentNode) return;
		var id = 'kpRowSpacer_' + (table.id || ''), sp = document.getElementById(id);
		if (!sp) {
			sp = document.createElement('div');
			sp.id = id;
			sp.style.height = '0px';
			table.parentNode.insertBefore(sp, table.nextSibling);
		}
		var total = Math.max(Number(kpAttr(sp, 'kpHeld')) || 0, before + (parseFloat(sp.style.height) || 0));
		kpSetAttr(sp, 'kpHeld', String(total));
		var fit = function () { sp.style.height = Math.max(0, total - table.offsetHeight) + 'px'; };
		fit();
		if (!sp.kpWatch && typeof ResizeObserver == 'function') {
			sp.kpWatch = new ResizeObserver(function () { fit(); });
			sp.kpWatch.observe(table);
		}
	};
}
function kpCdtnCtrl(name, postfix) {
	var el = postfix ? kpById(name + postfix) : null;
	return el || kpById(name);
}
function CheckCdtn(condition, rowPostfix) {
	var t = String(condition).split('|');
	var i = 0, bOr = false;
	if (t[0] == 'or') { bOr = true; i = 1; }
	else if (t[0] == 'and') i = 1;
	while (t.length - i >= 3) {
		var f = t[i], op = t[i + 1], v = t[i + 2];
		i += 3;
		var ok = kpCompare(f, op, v, rowPostfix || '');
		if (bOr && ok) return true;
		if (!bOr && !ok) return false;
	}
	return !bOr;
}
function kpCompare(f, op, v, postfix) {
	var lc = kpCdtnCtrl(f, postfix);
	var left = lc ? lc.value : '';
	if (op == 'in') return String(v).indexOf(left + ',') >= 0;
	var num = op.indexOf('(num)') >= 0;
	op = op.replace('(num)', '').replace('g', '>').replace('l', '<');
	var right;
	if (/^\[.*\]$/.test(v)) right = v.substring(1, v.length - 1);
	else if (!kpIsNum(v)) {
		var rc = kpCdtnCtrl(v, postfix);
		right = rc ? rc.value : '';
	} else {
		right = Number(v);
		if (op == '==' && right == 0 && left === '') return true;
	}
	if (num) { left = parseFloat(left); right = parseFloat(right); }
	switch (op) {
	case '==': return left == right;
	case '!=': return left != right;
	case '>': return left > right;
	case '>=': return left >= right;
	case '<': return left < right;
	case '<=': return left <= right;
	}
	return false;
}
function getposOffset(ctrl, offsettype) {
	var t = offsettype == 'left' ? ctrl.offsetLeft : ctrl.offsetTop;
	for (var p = ctrl.offsetParent; p; p = p.offsetParent) t += offsettype == 'left' ? p.offsetLeft : p.offsetTop;
	return t;
}
function kpScrollLeft() {
	return document.body.scrollLeft || document.documentElement.scrollLeft || 0;
}
function kpScrollTop() {
	return document.body.scrollTop || document.documentElement.scrollTop || 0;
}
var kpMenuObj = null, kpMenuTimer = null, kpMenuOpener = null;
function kpPopsNotFilled() {
	var pf = kpById('popFlag');
	return pf && pf.value == '0';
}
function popMenu(ctrl, menuID, pos) {
	var name = kpAttr(ctrl, 'name') || '';
	if (kpPopsNotFilled()) { window.navigate('reqPop?' + name); return; }
	var e = window.event;
	if (e) e.cancelBubble = true;
	if (kpMenuTimer) { clearTimeout(kpMenuTimer); kpMenuTimer = null; }
	if (kpMenuObj) kpMenuObj.style.visibility = 'hidden';
	var m = document.getElementById(menuID);
	if (!m) return;
	kpMenuObj = m;
	kpMenuOpener = ctrl;
	m.onmouseout = dynamichide;
	m.onmouseover = function () { if (kpMenuTimer) { clearTimeout(kpMenuTimer); kpMenuTimer = null; } };
	kpSetAttr(m, 'doid', kpAttr(ctrl, 'doid') || '');
	kpSetAttr(m, 'rootEle', name);
	m.style.visibility = 'visible';
	var x = getposOffset(ctrl, 'left'), y = getposOffset(ctrl, 'top');
	if (pos == 'center') {
		x += (ctrl.offsetWidth - m.offsetWidth) / 2;
		y += ctrl.offsetHeight;
	} else if (pos == 'horiMousePos') {
		x = (e ? e.clientX : x) + kpScrollLeft();
		y += 1;
	} else {
		y += ctrl.offsetHeight;
	}
	m.style.left = x + 'px';
	m.style.top = y + 'px';
}
function dynamichide(e) {
	e = kpEvent(e);
	if (!kpMenuObj || !e) return;
	var to = e.toElement || e.relatedTarget;
	if (to && kpMenuObj.contains(to)) return;
	if (kpMenuTimer) clearTimeout(kpMenuTimer);
	var m = kpMenuObj;
	kpMenuTimer = setTimeout(function () { m.style.visibility = 'hidden'; kpMenuTimer = null; }, 80);
}
// a click elsewhere closes the menu; one on the link that opened it keeps it open
document.addEventListener('click', function (e) {
	if (kpMenuOpener && kpMenuOpener.contains && kpMenuOpener.contains(e.target)) return;
	if (kpMenuObj && !kpMenuObj.contains(e.target)) kpMenuObj.style.visibility = 'hidden';
}, false);
function onDetailFk(doid, fieldName) {
	var cur = kpById('currRowIdx_' + doid), cnt = kpById('rowCount_' + doid);
	var i = cur ? kpAttr(cur, 'postfixRowIdx') : '';
	i = kpIsNum(i) ? Number(i) : 0;
	var n = cnt ? Number(cnt.value) || 0 : 0;
	for (; i < n; i++) {
		var c = kpById(fieldName + '_' + i);
		if (c) {
			kpFocus(c);
			c.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
			return;
		}
	}
}
var TTWidth = 156;
var ttStyle = null;
var kpTTShown = false;
function initToolTips() {
	var l = document.getElementById('ttLayer');
	if (!l) return;
	ttStyle = l.style;
	ttStyle.visibility = 'visible';
	ttStyle.display = 'none';
	document.onmousemove = moveToMouseLoc;
}
function toolTip(ttCtnt, clrFg, clrBg) {
	if (arguments.length == 0 || ttCtnt === undefined || ttCtnt === null) {
		if (kpTTShown && ttStyle) ttStyle.display = 'none';
		kpTTShown = false;
		return;
	}
	if (kpPopsNotFilled()) {
		var e = window.event, s = e ? (e.srcElement || e.target) : null;
		window.navigate('reqPop?' + (s && s.name ? s.name : ''));
		return;
	}
	var l = document.getElementById('ttLayer');
	if (!l) return;
	if (!ttStyle) ttStyle = l.style;
	var fg = clrFg || '#2f9797', bg = clrBg || '#ffffef';
	var t = String(ttCtnt);
	if (t.indexOf('提示：') != 0) t = '提示：' + t;
	l.innerHTML = '<table class="trans_msg" cellspacing="0" cellpadding="0" style="border:1px solid ' + fg + ';border-collapse:separate">'
		+ '<tr><td style="padding:0;height:auto"><table cellspacing="0" cellpadding="0" style="width:' + TTWidth + 'px;background-color:' + bg + '">'
		+ '<tr><td style="padding:3px;height:auto;font-size:9pt;line-height:150%;color:' + fg + '">' + t + '</td></tr></table></td></tr></table>';
	ttStyle.display = '';
	kpTTShown = true;
}
function moveToMouseLoc(e) {
	e = kpEvent(e);
	if (!ttStyle || !e) return true;
	ttStyle.left = (e.clientX + kpScrollLeft()) + 'px';
	ttStyle.top = (e.clientY + kpScrollTop() + 20) + 'px';
	return true;
}
function popTT(ctrl, DOID) {
	var tt = kpAttr(ctrl, 'tt');
	if (!tt) return;
	var items = String(tt).split(';'), sfx = kpRowSuffix(ctrl.name);
	for (var i = 0; i < items.length; i++) {
		var it = items[i];
		if (it == '') continue;
		var p = it.indexOf('|condition=');
		if (p >= 0) {
			if (!CheckCdtn(it.substring(p + 11), sfx)) continue;
			it = it.substring(0, p);
		}
		if (it.charAt(it.length - 1) == '|') it = it.substring(0, it.length - 1);
		toolTip(it);
		return;
	}
}

// Formula script: field formulas with conditions, column totals, precision, date differences,
// money in capital numerals and the kpExtAttr pairs of controls.
var kpChainVar = '', kpChainSrcVar = '';
function kpfA(el, n) {
	if (!el) return null;
	var v = el.getAttribute ? el.getAttribute(n) : null;
	if (v === null && el[n] !== undefined && el[n] !== null && typeof el[n] != 'object') v = String(el[n]);
	return v;
}
function kpfCtrl(name) {
	if (name === null || name === undefined || name === '') return null;
	var n = String(name);
	var m = n.match(/^document\.(?:frmMain|all)\.(.+)$/);
	if (m) n = m[1];
	var f = document.frmMain;
	var l = document.getElementsByName(n);
	for (var i = 0; i < l.length; i++)
		if (!f || l[i].form == f) return l[i];
	return l.length > 0 ? l[0] : document.getElementById(n);
}
function kpfPath(ctrl) {
	return typeof ctrl == 'string' ? kpfCtrl(ctrl) : ctrl;
}
function kpfSuffix(name) {
	name = String(name || '');
	if (name.indexOf('_sum') >= 0) return '';
	var p = name.lastIndexOf('_');
	return p < 0 ? '' : name.substring(p);
}
function kpfNum(v) {
	var s = String(v === null || v === undefined ? '' : v);
	if (s.replace(/\s/g, '') == '' || isNaN(s)) return 0;
	return parseFloat(s);
}
function kpfIsNum(v) {
	var s = String(v === null || v === undefined ? '' : v);
	return s.replace(/\s/g, '') != '' && !isNaN(s);
}
function kpfFire(el) {
	if (el && typeof el.onchange == 'function') el.onchange();
}
function kpfChain() {
	var c = kpfCtrl('calcChain');
	return c ? c.value : kpChainVar;
}
function kpfSetChain(v) {
	var c = kpfCtrl('calcChain');
	if (c) c.value = v; else kpChainVar = v;
}
function kpfChainSrc() {
	var c = kpfCtrl('calcChainSrcCtrl');
	return c ? c.value : kpChainSrcVar;
}
function kpfSetChainSrc(v) {
	var c = kpfCtrl('calcChainSrcCtrl');
	if (c) c.value = v; else kpChainSrcVar = v;
}
function setKpExtAttr(ctrlName, attrName, attrVal) {
	var c = kpfCtrl(ctrlName);
	if (!c || !c.hasAttribute('kpExtAttr')) return;
	var t = c.getAttribute('kpExtAttr');
	var key = '|' + attrName + '=';
	var p = t.indexOf(key);
	if (p < 0) {
		if (t == '') t = '|';
		else if (t.charAt(t.length - 1) != '|') t += '|';
		t += attrName + '=' + attrVal + '|';
	} else {
		var s = p + key.length, e = t.indexOf('|', s);
		if (e < 0) e = t.length;
		t = t.substring(0, s) + attrVal + t.substring(e);
	}
	c.setAttribute('kpExtAttr', t);
}
function getKpExtAttr(ctrlName, attrName) {
	var c = kpfPath(ctrlName);
	if (!c || !c.getAttribute) return '';
	var t = c.getAttribute('kpExtAttr');
	if (!t) return '';
	var key = '|' + attrName + '=';
	var p = t.indexOf(key);
	if (p < 0) return '';
	var s = p + key.length, e = t.indexOf('|', s);
	return e < 0 ? t.substring(s) : t.substring(s, e);
}
// Calendar days from begin to end, counting both (both dates taken as days of the calendar, so a
// change of daylight saving time in between does not take a day off).
function DateDiff(beginDate, endDate) {
	if (!validateDate(beginDate) || !validateDate(endDate)) return 0;
	var b = beginDate.split('-'), e = endDate.split('-');
	var tb = Date.UTC(parseInt(b[0], 10), parseInt(b[1], 10) - 1, parseInt(b[2], 10));
	var te = Date.UTC(parseInt(e[0], 10), parseInt(e[1], 10) - 1, parseInt(e[2], 10));
	return Math.trunc((te - tb) / 86400000) + 1;
}
function SetPricision(ctrl, precision) {
	var c = kpfPath(ctrl);
	if (!c) return;
	var v = String(c.value);
	if (!kpfIsNum(v) || precision === null || precision === undefined || precision === '' || precision === ' ') return;
	var pr = String(precision), p = pr.indexOf(',');
	if (p < 0 || p == pr.length - 1) return;
	var w = pr.substring(p + 1);
	if (!kpfIsNum(w)) return;
	var want = parseInt(w, 10);
	var dot = v.indexOf('.');
	var have = dot < 0 ? 0 : v.length - dot - 1;
	if (have == want) return;
	if (have > want) {
		var f = Math.pow(10, want);
		c.value = String(Math.round(parseFloat(v) * f) / f);
	} else {
		c.value = String(parseFloat(v));
	}
}
function CalcSumField(fieldName, rowIdx, DOID, precision) {
	if (!fieldName) return;
	var tot = kpfCtrl(fieldName + '_sum');
	if (!tot) return;
	var row = kpfCtrl(fieldName + rowIdx);
	var oldRow = row ? kpfNum(kpfA(row, 'oldValue')) : 0;
	var newRow = row ? kpfNum(row.value) : 0;
	if (row) row.setAttribute('oldValue', String(newRow));
	var oldTot = kpfIsNum(tot.value) ? kpfNum(kpfA(tot, 'oldValue')) : 0;
	var t = parseFloat((oldTot + (newRow - oldRow)).toPrecision(15));
	if (t != 0) {
		tot.value = String(t);
		SetPricision(tot, precision);
	} else {
		tot.value = '';
	}
	kpfFire(tot);
	tot.setAttribute('oldValue', tot.value);
	var words = kpfCtrl(fieldName + '_capsSum');
	if (words) words.value = convertMoney(tot.value);
}
function kpfFocusPick(name) {
	var c = kpfCtrl(name);
	if (!c) return;
	try { c.focus(); } catch (e) {}
	c.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
}
function kpfCaption(ctrl, t, sfx) {
	var rest = t[0].substring(5), dot = rest.indexOf('.');
	var field = dot < 0 ? rest : rest.substring(0, dot), prop = dot < 0 ? 'innerHTML' : rest.substring(dot + 1);
	var name = field + sfx, caption = t.length > 2 ? t[2] : '';
	var cell = document.getElementById('tdfn_' + field);
	if (caption.charAt(caption.length - 1) == '*') {
		setKpExtAttr(name, 'optional', 'false');
		if (!cell) {
			alert('由于 “' + caption.replace(/\*/g, '').replace(/√/g, '') + '” 被设置为不显示，所以输入无效，请重新输入！');
			ctrl.value = '';
			ctrl.setAttribute('oldValue', '');
			try { ctrl.focus(); } catch (e) {}
			return;
		}
	} else {
		setKpExtAttr(name, 'optional', 'true');
		if (!cell) return;
	}
	var html = caption.replace(/\*/g, '<font color=red>*</font>');
	if (caption.charAt(0) == '√') {
		cell[prop] = "<a href='javascript:void(0)' onclick='kpfFocusPick(\"" + name + "\");return false;'>" + html + '</a>';
		setKpExtAttr(name, 'hasFK', 'true');
	} else {
		cell[prop] = html;
		setKpExtAttr(name, 'hasFK', 'false');
	}
}
var kpfOps = { '+': 1, '-': 1, '*': 1, '/': 1, '%': 1, '(': 1, ')': 1, ',': 1, 'true': 1, 'false': 1 };
function kpfQuote(s) {
	return "'" + String(s).replace(/\\/g, '\\\\').replace(/'/g, "\\'").replace(/\r/g, '\\r').replace(/\n/g, '\\n') + "'";
}
function CalcFormula(ctrl, formular, DOID, precision, condition) {
	if (!formular) return;
	var t = String(formular).split('|');
	var sfx = kpfSuffix(ctrl.name);
	var t0 = t[0];
	var target = kpfCtrl(t0 + sfx);
	if (condition && !CheckCdtn(condition, sfx)) return;
	if (t0 == 'autoload') {
		var ev = window.event;
		if (ev && ev.type == 'keyup') return;
		window.navigate(formular);
		return;
	}
	if (t0 == 'ajustSelCtrl' || t0 == 'clearCtrl') {
		window.navigate(formular + '|' + ctrl.name);
		return;
	}
	if (t0.indexOf('tdfn_') == 0) {
		kpfCaption(ctrl, t, sfx);
		return;
	}
	if (t0 == 'func') {
		if (typeof window[t[1]] == 'function') window[t[1]](ctrl.name, sfx, DOID);
		return;
	}
	if (!target) return;
	if (t.length == 3 && t[2] == t0) {
		var tot = kpfCtrl(t0 + '_sum');
		if (sfx != '' && tot) {
			tot.setAttribute('oldValue', tot.value);
			CalcSumField(t0, sfx, DOID, precision);
		} else {
			var h = target.getAttribute('onchange') || '';
			if (h.indexOf('CalcFormulas') >= 0) {
				var a = h.indexOf(',"'), b = h.indexOf('|=');
				if (a >= 0 && b > a && h.substring(a + 2, b) + sfx == ctrl.name) return;
			}
			kpfFire(target);
		}
		return;
	}
	var tn = t0 + sfx;
	if ((',' + kpfChain()).indexOf(',' + tn + ',') >= 0) return;
	target.setAttribute('oldValue', target.value);
	var kpT = target;
	var stmt = 'kpT.value' + t[1], marker = '';
	for (var i = 2; i < t.length; i++) {
		var tok = t[i];
		if (tok == 'func' || tok == 'string' || tok == 'date') { marker = tok; continue; }
		if (marker == 'func' && typeof window[tok] == 'function') { stmt += tok; marker = ''; continue; }
		if (kpfOps[tok]) { stmt += tok; marker = ''; continue; }
		if (/^\[.*\]$/.test(tok)) { stmt += kpfQuote(tok.substring(1, tok.length - 1)); marker = ''; continue; }
		if (kpfIsNum(tok)) { stmt += tok; marker = ''; continue; }
		var src = kpfCtrl(tok + sfx) || kpfCtrl(tok);
		var val = src ? String(src.value) : '';
		kpfSetChain(kpfChain() + tok + sfx + ',');
		if (marker == 'date') { stmt += validateDate(val) ? kpfQuote(val) : "''"; marker = ''; continue; }
		if (marker == 'string') { stmt += kpfQuote(val); marker = ''; continue; }
		marker = '';
		if (val.replace(/\s/g, '') == '' || (kpfIsNum(val) && parseFloat(val) == 0)) {
			if (i >= 4 && t[i - 1] == '/') {
				target.value = '';
				CalcSumField(t0, sfx, DOID, precision);
				return;
			}
			stmt += '0';
			continue;
		}
		if (!kpfIsNum(val)) return;
		stmt += '(' + parseFloat(val) + ')';
	}
	eval(stmt);
	if (kpfIsNum(target.value)) {
		var n = parseFloat(target.value);
		if (n != 0 && precision !== undefined && precision !== null && precision !== '' && precision !== ' ')
			SetPricision(target, precision);
		else if (n == 0 && getKpExtAttr(target, 'notDisZero') == 'true')
			target.value = '';
		if (sfx != '') CalcSumField(t0, sfx, DOID, precision);
	}
	kpfFire(target);
}
function CalcFormulas(ctrl, formulars, DOID, precisions) {
	if (kpfChainSrc() == '') {
		kpfSetChainSrc(ctrl.name);
		kpfSetChain(ctrl.name + ',');
	}
	var fs = String(formulars === null || formulars === undefined ? '' : formulars).split(';');
	var ps = String(precisions === null || precisions === undefined ? '' : precisions).split(';');
	for (var i = 0; i < fs.length; i++) {
		var f = fs[i];
		if (f == '') continue;
		var cond = '', p = f.indexOf('|condition=');
		if (p >= 0) {
			cond = f.substring(p + 11);
			f = f.substring(0, p);
		}
		if (f.charAt(f.length - 1) == '|') f = f.substring(0, f.length - 1);
		try { CalcFormula(ctrl, f, DOID, i < ps.length ? ps[i] : '', cond); } catch (e) {}
	}
	if (kpfChainSrc() == ctrl.name) {
		kpfSetChainSrc('');
		kpfSetChain('');
	}
}
function onFormulaBlur(ctrl, formulars, DOID, precisions) {
	onInputBlur(ctrl);
	CalcFormulas(ctrl, formulars, DOID, precisions);
}
function onFormulaKeyUp(frm, ctrl, event, formulars, DOID, precisions) {
	var e = event || window.event;
	var k = e ? e.keyCode : 0;
	if (k == 13 || (k >= 37 && k <= 40)) return onEnter(frm, ctrl, e);
	if (k == 190 || k == 110) return true;
	CalcFormulas(ctrl, formulars, DOID, precisions);
	return true;
}
function convertMoney(lowMoney) {
	var s = String(lowMoney === null || lowMoney === undefined ? '' : lowMoney).replace(/,/g, '').replace(/^0+/, '');
	if (s.replace(/\s/g, '') == '') return '';
	if (isNaN(s)) return '';
	var n = Number(s);
	if (n == 0 || Math.abs(n) > 99999999999.99) return '';
	var digits = '零壹贰叁肆伍陆柒捌玖', units = ['', '拾', '佰', '仟'], groups = ['', '万', '亿'];
	var out = n < 0 ? '负' : '';
	var parts = String(Math.abs(n)).split('.');
	var ip = parts[0], fp = parts.length > 1 ? parts[1].substring(0, 2) : '';
	var intPos = parseInt(ip, 10) > 0, pending = false;
	if (intPos) {
		var zeros = 0;
		for (var i = 0; i < ip.length; i++) {
			var d = ip.charAt(i), p = ip.length - i - 1;
			if (d == '0') {
				zeros++;
				if (p == 0) pending = true;
			} else {
				if (zeros > 0) out += '零';
				zeros = 0;
				out += digits.charAt(parseInt(d, 10)) + units[p % 4];
			}
			if (p % 4 == 0 && zeros < 4) out += groups[p / 4];
		}
		out += '元';
	}
	if (fp != '' && parseInt(fp, 10) > 0) {
		var fu = ['角', '分'];
		for (var j = 0; j < fp.length; j++) {
			var fd = fp.charAt(j);
			if (fd != '0') {
				if (j == 0 && pending && intPos) out += '零';
				out += digits.charAt(parseInt(fd, 10)) + fu[j];
				if (fp.length == 1) out += '整';
			} else if (j == 0 && intPos) {
				out += '零';
			}
		}
	} else {
		out += '整';
	}
	return '人民币:' + out;
}

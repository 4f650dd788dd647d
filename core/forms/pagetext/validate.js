// Validation script: integers, numbers, dates, times, months and their periods typed into controls.
function isInt(Val) {
	var s = String(Val);
	if (s.indexOf('.') >= 0) return false;
	return !isNaN(s);
}
function checkInt(val) {
	if (!isInt(val.value)) {
		alert('这里必须填写整数！');
		try { val.focus(); } catch (e) {}
		return false;
	}
	return true;
}
function checkfloat(val) {
	if (isNaN(val.value)) {
		alert('这里必须填写数字！');
		try { val.focus(); } catch (e) {}
		return false;
	}
	return true;
}
function validateDate(dateStr) {
	if (typeof dateStr != 'string') return false;
	var p = dateStr.split('-');
	if (p.length != 3 || p[0].length != 4) return false;
	for (var i = 0; i < 3; i++)
		if (p[i] === '' || !isInt(p[i]) || /\s/.test(p[i])) return false;
	var y = parseInt(p[0], 10), m = parseInt(p[1], 10), d = parseInt(p[2], 10);
	if (m < 1 || m > 12) return false;
	var days = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
	if ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) days[1] = 29;
	return d >= 1 && d <= days[m - 1];
}
function validateTime(timeStr) {
	if (typeof timeStr != 'string' || timeStr.length != 19) return false;
	if (!validateDate(timeStr.substring(0, 10))) return false;
	var t = timeStr.substring(11).split(':');
	if (t.length != 3) return false;
	var lim = [23, 59, 59];
	for (var i = 0; i < 3; i++) {
		if (t[i] === '' || !isInt(t[i]) || /\s/.test(t[i])) return false;
		var n = parseInt(t[i], 10);
		if (n < 0 || n > lim[i]) return false;
	}
	return true;
}
function validateMonth(monthStr) {
	if (typeof monthStr != 'string') return false;
	var p = monthStr.split('-');
	if (p.length != 2 || p[0].length != 4 || p[1].length > 2) return false;
	for (var i = 0; i < 2; i++)
		if (p[i] === '' || !isInt(p[i]) || /\s/.test(p[i])) return false;
	var m = parseInt(p[1], 10);
	return m >= 1 && m <= 12;
}
function kpNormDate(v) {
	return String(v).replace(/[\/\\]/g, '-');
}
function kpInsertAt(s, i, c) {
	return s.substring(0, i) + c + s.substring(i);
}
function kpRefuse(ctrl, msg) {
	alert(msg);
	try { ctrl.focus(); } catch (e) {}
	return false;
}
function checkSingleDate(filedCnName, ctrl) {
	if (ctrl.value == '') return true;
	var v = kpNormDate(ctrl.value);
	if (!validateDate(v)) return kpRefuse(ctrl, '“' + filedCnName + '” 必须填写日期，正确格式为 “yyyy-mm-dd”');
	if (v.charAt(6) == '-') v = kpInsertAt(v, 5, '0');
	if (v.length == 9) v = kpInsertAt(v, 8, '0');
	ctrl.value = v;
	return true;
}
function checkSingleTime(filedCnName, ctrl) {
	if (ctrl.value == '') return true;
	var v = String(ctrl.value);
	if (!validateTime(v)) return kpRefuse(ctrl, '“' + filedCnName + '” 必须填写时间，正确格式为 “yyyy-mm-dd hh:mm:ss”');
	if (v.charAt(6) == '-') v = kpInsertAt(v, 5, '0');
	if (v.charAt(9) == ' ') v = kpInsertAt(v, 8, '0');
	if (v.charAt(15) == ':') v = kpInsertAt(v, 14, '0');
	if (v.length == 18) v = kpInsertAt(v, 17, '0');
	ctrl.value = v;
	return true;
}
function checkSingleMonth(filedCnName, ctrl) {
	if (ctrl.value == '') return true;
	var v = kpNormDate(ctrl.value);
	if (!validateMonth(v)) return kpRefuse(ctrl, '“' + filedCnName + '” 必须填写月份，正确格式为 “yyyy-mm”');
	if (v.length == 6) v = kpInsertAt(v, 5, '0');
	ctrl.value = v;
	return true;
}
function kpCheckPeriod(ctrl, mustBePeriod, valid, needMsg, eitherMsg, splitMsg) {
	if (ctrl.value == '') return true;
	var v = kpNormDate(ctrl.value);
	if (v.indexOf('至') < 0) {
		if (mustBePeriod === true || mustBePeriod == 'true' || mustBePeriod === 1) return kpRefuse(ctrl, needMsg);
		if (!valid(v)) return kpRefuse(ctrl, eitherMsg);
	} else {
		var p = v.split('至');
		if (p.length != 2) return kpRefuse(ctrl, splitMsg);
		if (!valid(p[0]) || !valid(p[1])) return kpRefuse(ctrl, eitherMsg);
	}
	ctrl.value = v;
	return true;
}
function checkDatePeriod(filedCnName, ctrl, mustBePeriod) {
	var either = '“' + filedCnName + '” 必须填写日期或日期段\n正确格式为 “yyyy-mm-dd”  或  “yyyy-mm-dd至yyyy-mm-dd” ！';
	return kpCheckPeriod(ctrl, mustBePeriod, validateDate,
		'“' + filedCnName + '” 必须填写日期段\n正确格式为 “yyyy-mm-dd至yyyy-mm-dd” ！', either, either);
}
function checkTimePeriod(filedCnName, ctrl, mustBePeriod) {
	return kpCheckPeriod(ctrl, mustBePeriod, validateTime,
		'“' + filedCnName + '” 必须填写时间段\n正确格式为 “yyyy-mm-dd hh-mm-ss至yyyy-mm-dd hh-mm-ss” ！',
		'“' + filedCnName + '” 必须填写时间或时间段\n正确格式为 “yyyy-mm-dd hh-mm-ss”  或  “yyyy-mm-dd hh-mm-ss至yyyy-mm-dd hh-mm-ss” ！',
		'“' + filedCnName + '” 必须填写时间或时间段\n正确格式为 “yyyy-mm-dd hh-mm-ss” 或  “yyyy-mm-dd hh-mm-ss至yyyy-mm-dd hh-mm-ss” ！');
}
function checkMonthPeriod(filedCnName, ctrl, mustBePeriod) {
	var either = '“' + filedCnName + '” 必须填写月份或月份段\n正确格式为 “yyyy-mm”  或  “yyyy-mm至yyyy-mm” ！';
	return kpCheckPeriod(ctrl, mustBePeriod, validateMonth,
		'“' + filedCnName + '” 必须填写月份段\n正确格式为 “yyyy-mm至yyyy-mm” ！', either, either);
}

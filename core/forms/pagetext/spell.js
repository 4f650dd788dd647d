// Pinyin initials of the first maxLen characters of str; characters outside the table stay as they are.
function kpSpell(str, maxLen) {
	var s = String(str === null || str === undefined ? '' : str);
	var n = s.length, m = parseInt(maxLen, 10);
	if (!isNaN(m) && m < n) n = m;
	var out = '';
	for (var i = 0; i < n; i++) {
		var c = s.charCodeAt(i);
		if (c < 19968 || c > 19968 + 20901) {
			out += s.charAt(i);
			continue;
		}
		var x = oMultiDiff[String(c)];
		out += x ? x : strCNFirstPY.charAt(c - 19968);
	}
	return out;
}
function getSpell(str, onlyFirstChar, maxLen) {
	return kpSpell(str, maxLen);
}

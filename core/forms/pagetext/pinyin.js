// Pinyin initials of Chinese text, in lower case (help codes).
function getSpell(str, onlyFirstChar, maxLen) {
	return kpSpell(str, maxLen).toLowerCase();
}

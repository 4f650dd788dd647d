// Navigation page: opening and closing nodes, the selection path, my desktop alone, and the
// category menu with in-place renaming. Commands go to the bar through window.navigate.
var g_bOnlyShowMD = false;
var g_bExpandWhenOpenMod = false;
var g_currTopModNodeId = '-1';
var g_currSubModNodeId = '';
var g_strPath = String(document.location.href);
var g_strActImgPath = '@IMGDIR@folderOpen.gif';
var g_strUnActImgPath = '@IMGDIR@folderClosed.gif';
var g_arrOpenedNode = new Array();
var g_strCutNodeId = '';
var g_strCopyNodeId = '';
function $(id) {
	return document.getElementById(id);
}
function navAttr(el, n) {
	if (!el) return '';
	var v = el.getAttribute(n);
	return v === null ? '' : v;
}
function navIcon(node) {
	var s = node ? node.firstElementChild : null;
	return s ? s.getElementsByTagName('IMG')[0] || null : null;
}
function navSetIcon(node, open) {
	if (navAttr(node, 'KPCTMIcon') != '0') return;
	var img = navIcon(node);
	if (img) img.src = open ? g_strActImgPath : g_strUnActImgPath;
}
function navCaption(node) {
	var s = node ? node.firstElementChild : null;
	if (!s) return null;
	var f = s.getElementsByTagName('FONT')[0];
	return f || s;
}
function navCaptionText(node) {
	var c = navCaption(node);
	return c ? c.innerText.replace(/^\s+/, '') : '';
}
function navIconClicked() {
	var e = window.event;
	var s = e ? (e.srcElement || e.target) : null;
	return !!s && s.tagName == 'IMG';
}
function navCaptionClicked(node) {
	var e = window.event;
	var s = e ? (e.srcElement || e.target) : null;
	return !!s && s != node && s.tagName != 'IMG' && node.contains(s);
}
function navSend(cmd, id) {
	window.navigate(KPbaseEncodeURI(cmd + '?' + id));
}
function navForget(id) {
	for (var i = 0; i < g_arrOpenedNode.length; i++)
		if (g_arrOpenedNode[i] == id) { g_arrOpenedNode.splice(i, 1); return; }
}
function SetExpandWhenOpenMod(strExpandWhenOpenMod) {
	g_bExpandWhenOpenMod = strExpandWhenOpenMod == '1';
}
function OnSetModShow() {
	var items = $('ulRoot').children;
	for (var i = 1; i < items.length; i++) items[i].style.display = g_bOnlyShowMD ? '' : 'none';
	g_bOnlyShowMD = !g_bOnlyShowMD;
	var md = $('-1Ctnt');
	if (g_bOnlyShowMD && (g_currTopModNodeId != '-1' || navAttr(md, 'KPNodeOpened') != '1')) {
		var n = $('-1');
		if (n) n.click();
	}
}
function OnRemoveMDNode(strNodeId) {
	if (String(g_currSubModNodeId).indexOf('-1') == 0) g_currSubModNodeId = '';
	for (var i = g_arrOpenedNode.length - 1; i >= 0; i--)
		if (String(g_arrOpenedNode[i]).indexOf('-1') == 0) g_arrOpenedNode.splice(i, 1);
}
function OnCollapseAll() {
	if (g_currSubModNodeId != '') ChangeNodePathState(g_currSubModNodeId, false);
	var top = $(g_currTopModNodeId);
	if (top) top.className = '';
	for (var i = 0; i < g_arrOpenedNode.length; i++) CollapseNode(g_arrOpenedNode[i]);
	g_arrOpenedNode = new Array();
	g_currTopModNodeId = '';
	g_currSubModNodeId = '';
}
function OnClickNode(currNode) {
	var id = currNode.id, icon = navIconClicked();
	var ctnt = $(id + 'Ctnt');
	if (navAttr(currNode, 'KPNodeLevel') == '1') {
		if (id != g_currTopModNodeId) {
			var prev = $(g_currTopModNodeId);
			if (prev) {
				prev.className = '';
				// my desktop stays open: the modules below it keep their places under the mouse
				var pc = g_currTopModNodeId == '-1' ? null : $(g_currTopModNodeId + 'Ctnt');
				if (pc) { pc.style.display = 'none'; pc.setAttribute('KPNodeOpened', '0'); }
				if (pc) navSetIcon(prev, false);
			}
			g_currTopModNodeId = id;
			if (id == '-1' && ctnt && navAttr(ctnt, 'KPNodeOpened') == '1') {
				currNode.className = 'active';
				return;
			}
		}
	} else if (id != g_currSubModNodeId) {
		if (g_currSubModNodeId != '') {
			ChangeNodePathState(g_currSubModNodeId, false);
			var old = $(g_currSubModNodeId);
			if (old) old.className = '';
		}
		ChangeNodePathState(id, true);
		g_currSubModNodeId = id;
	}
	currNode.className = 'active';
	if (navAttr(currNode, 'KPNodeBeLeaf') == '1' || !ctnt) {
		if (icon) {
			navSend('onRefreshSN', id);
			// the link would send the same request a second time
			if (window.event) window.event.preventDefault();
		}
		return;
	}
	var sub = navAttr(currNode, 'KPBeSubModNode') == '1', level1 = navAttr(currNode, 'KPNodeLevel') == '1';
	var st = navAttr(currNode, 'KPSTRootId') != '', dyna = currNode.hasAttribute('KPChildBeDyna');
	if (!level1 && !sub && !icon && !g_bExpandWhenOpenMod) return;
	if (navAttr(ctnt, 'KPNodeOpened') != '1') {
		if (st || !dyna || (icon && ctnt.children.length > 0)) ctnt.style.display = '';
		navSetIcon(currNode, true);
		ctnt.setAttribute('KPNodeOpened', '1');
		g_arrOpenedNode.push(id);
		if (!sub && (navAttr(currNode, 'KPChildBeDyna') == '1' || ctnt.children.length == 0) && icon)
			navSend(st ? 'onClickSTNode' : 'onClickSN', id);
		return;
	}
	if (sub || level1 || icon) {
		if (st || !dyna || icon) ctnt.style.display = 'none';
		navSetIcon(currNode, false);
		ctnt.setAttribute('KPNodeOpened', '0');
		navForget(id);
	}
}
function OnClickSN(strNodeID) {
	navSend('onRefreshSN', strNodeID);
}
function OnClickSTNode(currNode) {
	var box = $('KPSTTextBox');
	var icon = navIconClicked();
	// the tree's own node carries the definition's name: it is not renamed
	if (navCaptionClicked(currNode) && currNode.id == g_currSubModNodeId && box && box.style.display == 'none'
		&& navAttr(currNode, 'KPBeSortTreeRoot') != '1') {
		DisSTTextBox(currNode);
		return;
	}
	OnClickNode(currNode);
	if (!icon) navSend('onRefreshSTNode', currNode.id);
}
function ClearNode(theNode) {
	if (!theNode) return;
	if (theNode.offsetWidth > 0 || theNode.offsetHeight > 0) theNode.click();
	var c = $(theNode.id + 'Ctnt');
	if (c) c.parentNode.removeChild(c);
}
function CollapseNode(strNodeId) {
	var node = $(strNodeId), ctnt = $(strNodeId + 'Ctnt');
	if (!node || !ctnt) return;
	if (navAttr(node, 'KPChildBeDyna') == '1') {
		ctnt.innerHTML = '';
	} else {
		var items = ctnt.children;
		for (var i = 0; i < items.length; i++)
			if (items[i].tagName == 'LI' && items[i].firstElementChild) CollapseNode(items[i].firstElementChild.id);
	}
	if (navAttr(ctnt, 'KPNodeOpened') == '1') {
		ctnt.setAttribute('KPNodeOpened', '0');
		ctnt.style.display = 'none';
	}
	navSetIcon(node, false);
}
function ChangeNodePathState(strNodeId, bActive) {
	var node = $(strNodeId);
	if (!node) return;
	var n = parseInt(navAttr(node, 'KPNodeLevel'), 10) || 1;
	for (var i = 0; i < n && node; i++) {
		node.className = bActive ? 'active' : '';
		node = $(navAttr(node, 'KPParentNodeId'));
	}
}
function navStopEvent() {
	var e = window.event;
	if (!e) return;
	e.cancelBubble = true;
	e.returnValue = false;
}
function navMenuItems() {
	return $('STMenu').getElementsByTagName('LI');
}
function DisplaySTMenu(ctrl) {
	navStopEvent();
	var box = $('KPSTTextBox');
	if (box && box.style.display != 'none') {
		if (box.value == '') {
			alert('节点名称不能为空，请重新输入！');
			return false;
		}
		navSaveName(box);
	}
	var menu = $('STMenu');
	var items = navMenuItems();
	var root = navAttr(ctrl, 'KPBeSortTreeRoot') == '1';
	for (var i = 1; i < items.length; i++) {
		var itemId = items[i].id;
		var show = !root && (itemId == 'KPSTMI_create' || itemId == 'KPSTMI_rename');
		items[i].style.display = show ? '' : 'none';
		items[i].className = '';
	}
	items[0].style.display = '';
	var e = window.event;
	var sl = document.body.scrollLeft || document.documentElement.scrollLeft || 0;
	var stp = document.body.scrollTop || document.documentElement.scrollTop || 0;
	menu.style.left = ((e ? e.clientX : 0) + sl) + 'px';
	menu.style.top = ((e ? e.clientY : 0) + stp - 10) + 'px';
	menu.style.display = '';
	menu.setAttribute('KPAttachNodeId', ctrl.id);
	if (g_currSubModNodeId != ctrl.id) {
		if (g_currSubModNodeId != '') {
			ChangeNodePathState(g_currSubModNodeId, false);
			var old = $(g_currSubModNodeId);
			if (old) old.className = '';
		}
		g_currSubModNodeId = ctrl.id;
	}
	ChangeNodePathState(ctrl.id, true);
	return false;
}
function HideDocMenu() {
	var m = $('STMenu');
	if (m) m.style.display = 'none';
}
function OnMouseOverDocMenuItem(ctrl) {
	ctrl.className = 'STMenu_mouseover';
}
function OnMouseOutDocMenuItem(ctrl) {
	var e = window.event;
	if (e && e.toElement && ctrl.contains(e.toElement)) return;
	ctrl.className = '';
}
function navAttached() {
	var m = $('STMenu');
	HideDocMenu();
	return m ? $(navAttr(m, 'KPAttachNodeId')) : null;
}
function KPSTMI_createDoc() {
	var n = navAttached();
	if (n) navSend('onCreateDoc', n.id);
}
function KPSTMI_createSort() {
	var p = navAttached();
	if (!p) return;
	var ctnt = $(p.id + 'Ctnt');
	if (!ctnt) return;
	var rootId = navAttr(p, 'KPSTRootId');
	var id = rootId + 'tmpSortId';
	var level = (parseInt(navAttr(p, 'KPNodeLevel'), 10) || 0) + 1;
	var stLevel = (parseInt(navAttr(p, 'KPSTLevel'), 10) || 0) + 1;
	var icon = navIcon(p);
	var li = document.createElement('li');
	li.className = 'subNode';
	var a = document.createElement('a');
	a.id = id;
	a.setAttribute('oncontextmenu', 'DisplaySTMenu(this)');
	a.setAttribute('KPParentNodeId', p.id);
	a.setAttribute('KPNodeId', navAttr(p, 'KPNodeId'));
	a.setAttribute('KPNodeLevel', String(level));
	a.setAttribute('KPNodeBeLeaf', navAttr(p, 'KPNodeBeLeaf') == '1' ? '1' : '0');
	a.setAttribute('KPCTMIcon', navAttr(p, 'KPCTMIcon'));
	a.setAttribute('KPChildBeDyna', '1');
	a.setAttribute('KPSTRootId', rootId);
	a.setAttribute('KPSTLevel', String(stLevel));
	a.setAttribute('onclick', 'OnClickSTNode(this);');
	a.setAttribute('href', 'javascript:void(0)');
	var span = document.createElement('span');
	var img = document.createElement('img');
	img.style.marginLeft = ((level - 2) * 16) + 'px';   // as the bar indents the node's siblings
	img.src = icon ? icon.src : g_strUnActImgPath;
	span.appendChild(img);
	span.appendChild(document.createTextNode('文档'));
	a.appendChild(span);
	li.appendChild(a);
	var ul = document.createElement('ul');
	ul.id = id + 'Ctnt';
	ul.style.display = 'none';
	ul.setAttribute('KPNodeOpened', '0');
	ctnt.appendChild(li);
	ctnt.appendChild(ul);
	ctnt.style.display = '';
	if (navAttr(ctnt, 'KPNodeOpened') != '1') {
		ctnt.setAttribute('KPNodeOpened', '1');
		g_arrOpenedNode.push(p.id);
	}
	navSetIcon(p, true);
	window.navigate('onCreateSTSort?' + id);
	DisSTTextBox(a);
}
function KPSTMI_rename() {
	var n = navAttached();
	if (n) DisSTTextBox(n);
}
function KPSTMI_import() {
	HideDocMenu();
}
function KPSTMI_export() {
	HideDocMenu();
}
function KPSTMI_delete() {
	var n = navAttached();
	if (!n) return;
	var li = n.parentNode, parentCtnt = li.parentNode, c = $(n.id + 'Ctnt');
	if (c) c.parentNode.removeChild(c);
	parentCtnt.removeChild(li);
	navForget(n.id);
	var p = $(navAttr(n, 'KPParentNodeId'));
	if (parentCtnt.children.length == 0) {
		parentCtnt.setAttribute('KPNodeOpened', '0');
		parentCtnt.style.display = 'none';
		if (p) navForget(p.id);
	}
	if (p) {
		if (g_currSubModNodeId == n.id) g_currSubModNodeId = '';
		if (g_currSubModNodeId != '') ChangeNodePathState(g_currSubModNodeId, false);
		ChangeNodePathState(p.id, true);
		g_currSubModNodeId = p.id;
	}
}
function KPSTMI_cut() {
	var n = navAttached();
	if (n) { g_strCutNodeId = n.id; g_strCopyNodeId = ''; }
}
function KPSTMI_copy() {
	var n = navAttached();
	if (n) { g_strCopyNodeId = n.id; g_strCutNodeId = ''; }
}
function KPSTMI_paste() {
	var p = navAttached();
	var src = $(g_strCutNodeId != '' ? g_strCutNodeId : g_strCopyNodeId);
	if (!p || !src) return;
	var ctnt = $(p.id + 'Ctnt');
	if (!ctnt) return;
	var srcCtnt = $(src.id + 'Ctnt');
	var level = (parseInt(navAttr(p, 'KPNodeLevel'), 10) || 0) + 1;
	var li = src.parentNode;
	var id = navAttr(p, 'KPSTRootId') + 'tmpSortId';
	src.id = id;
	if (srcCtnt) srcCtnt.id = id + 'Ctnt';
	src.setAttribute('KPParentNodeId', p.id);
	src.setAttribute('KPNodeId', navAttr(p, 'KPNodeId'));
	src.setAttribute('KPNodeLevel', String(level));
	var img = navIcon(src);
	if (img) img.style.marginLeft = ((level - 2) * 16) + 'px';
	ctnt.appendChild(li);
	if (srcCtnt) ctnt.appendChild(srcCtnt);
	g_strCutNodeId = '';
	g_strCopyNodeId = '';
	if (g_currSubModNodeId != '') ChangeNodePathState(g_currSubModNodeId, false);
	ChangeNodePathState(p.id, true);
	g_currSubModNodeId = p.id;
}
function DisSTTextBox(ctrl) {
	var box = $('KPSTTextBox');
	var cap = navCaption(ctrl);
	if (!box || !cap) return;
	box.setAttribute('KPAttachNodeId', ctrl.id);
	box.value = navCaptionText(ctrl);
	box.setAttribute('KPOldName', box.value);
	ctrl.parentNode.insertBefore(box, ctrl);
	ctrl.style.display = 'none';
	box.style.display = '';
	box.focus();
	box.select();
}
function navSaveName(box) {
	var n = $(navAttr(box, 'KPAttachNodeId'));
	if (n) {
		var cap = navCaption(n);
		if (cap) navSetCaption(n, box.value);
		n.style.display = '';
	}
	box.style.display = 'none';
	document.body.appendChild(box);
	if (n) window.navigate('onRenSTSort?' + n.id);
}
function navSetCaption(node, text) {
	var s = node.firstElementChild;
	var f = s ? s.getElementsByTagName('FONT')[0] : null;
	if (f) { f.innerText = text; return; }
	if (!s) return;
	for (var i = s.childNodes.length - 1; i >= 0; i--)
		if (s.childNodes[i].nodeType == 3) s.removeChild(s.childNodes[i]);
	s.appendChild(document.createTextNode(text));
}
function SaveSTTBChange() {
	var e = window.event;
	if (e && e.keyCode == 27) { CancelSTTBEdit(); return true; }
	var box = $('KPSTTextBox');
	if (!box || box.style.display == 'none') return true;
	if (document.activeElement == box && e && e.type != 'keydown') return true;
	if (box.value == '') {
		alert('节点名称不能为空，请重新输入！');
		setTimeout(function () { box.focus(); }, 0);
		return false;
	}
	navSaveName(box);
	return true;
}
function CancelSTTBEdit() {
	var box = $('KPSTTextBox');
	if (!box) return;
	var n = $(navAttr(box, 'KPAttachNodeId'));
	box.style.display = 'none';
	if (n) n.style.display = '';
	document.body.appendChild(box);
}
function OnSTTBKeyDown() {
	var e = window.event;
	if (!e) return;
	if (e.keyCode == 13) {
		var box = $('KPSTTextBox');
		var n = box ? $(navAttr(box, 'KPAttachNodeId')) : null;
		if (!SaveSTTBChange()) return;
		if (n) n.click();
	} else if (e.keyCode == 27) {
		CancelSTTBEdit();
	}
}
function onEditSelect() {
	var e = window.event;
	if (e) e.cancelBubble = true;
	return true;
}

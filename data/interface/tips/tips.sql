-- The tips of the tip-of-the-day dialog: shown in ascending tipId; useEnv -1 for every run mode,
-- else the run mode (0 single workstation, 1 local network, 2 network); feature '全部' for every
-- edition, else the edition's name.
CREATE TABLE tips (
  tipId LONG NOT NULL PRIMARY KEY,
  content MEMO,
  useEnv LONG,
  feature TEXT(32)
);
INSERT INTO tips VALUES (1, '<h3>欢迎使用</h3><p>左侧导航栏按模块列出全部功能，点击模块名称打开它的查询子节点。第一次使用时，建议先阅读<a id="kpTipGuide" href="about:blankid=10013">新手入门</a>。</p>', -1, '全部');
INSERT INTO tips VALUES (2, '<h3>我的桌面</h3><p>把最常用的功能放进导航栏的“我的桌面”：点击其中的“桌面设置”，选择模块并调整顺序后保存即可。</p>', -1, '全部');
INSERT INTO tips VALUES (3, '<h3>员工档案</h3><p>员工档案的照片可以直接用摄像头拍照：在照片上打开菜单，选择“拍照”，拍好后点“确定”。详见<a href="about:blankdoName=staff">员工档案的帮助</a>。</p>', -1, '全部');
INSERT INTO tips VALUES (4, '<h3>工程项目</h3><p>工程项目是合同、材料、分包和财务单据的归属。先建好项目，再录入它的合同和预算，统计才能按项目汇总。</p>', -1, '全部');
INSERT INTO tips VALUES (5, '<h3>材料管理</h3><p>入库、领料、退料和调拨单保存后立即更新库存台账；在库存统计中可以按仓库和材料查看结存。</p>', -1, '全部');
INSERT INTO tips VALUES (6, '<h3>数据备份</h3><p>单机版的数据保存在本机的数据库文件中。请在“数据管理”中设置每天定时备份，并把备份文件另存到其他磁盘。</p>', 0, '全部');
INSERT INTO tips VALUES (7, '<h3>网络版</h3><p>网络版的数据保存在数据库服务器上，各工作站同时使用同一份数据。备份由服务器统一进行。</p>', 2, '全部');
INSERT INTO tips VALUES (8, '<h3>单据审批</h3><p>需要我审批的单据会列在“我的桌面”中，打开后可以逐步审批或退回。</p>', -1, '标准版');
INSERT INTO tips VALUES (9, '<h3>意见反馈</h3><p>使用中遇到问题或有改进建议，请点击本窗口下方的“意见反馈”告诉我们。</p>', -1, '全部');

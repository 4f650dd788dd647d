-- The base records of the seeded test database (TestDb::PrepareSeededDb): the projects, parties, materials
-- and staff that the form cases pick or name. A case adds the records of its own with its seed statements.
-- Statements end with ";" (none inside a value); lines starting with "--" are comments.

-- projects: the cost plans' and sublets' (chosen at login), the rent cases', the contract postings',
-- the finance cases' two sites and the after-sales site of a customer
insert into project (projectId, projectName, operator) values ('P7', '南区工程', '系统管理员');
insert into project (projectId, projectName, operator) values ('P8', '西区工程', '系统管理员');
insert into project (projectId, projectName, operator) values ('P9', '东区工程', '系统管理员');
insert into project (projectId, projectName, isEnable) values ('GC-0195', '财务工地', '是');
insert into project (projectId, projectName, isEnable) values ('GC-0196', '财务二号工地', '是');
insert into customer (custId, custName, operator) values ('KH-0096', '钱七', '系统管理员');
insert into project (projectId, projectName, custId, custName, isEnable, operator) values ('GC-0096', '六号工地', 'KH-0096', '钱七', '是', '系统管理员');

-- suppliers: a material supplier, a processor, a lessor; a business partner of the finance bills
insert into provider (providerId, provider) values ('GYS-09001', '东方建材');
insert into provider (providerId, provider) values ('GYS-09002', '华兴加工');
insert into provider (providerId, provider) values ('GYS-09003', '宏达租赁');
insert into busOrg (busOrgId, businessOrg, orgType) values ('WLDW-00091', '远航建材', '供应商');
insert into subcontractor (subcontractorId, subcontractor, subletType) values ('FBS-9001', '李四班组', '劳务分包');

-- materials: of the stock bills, of the cost plans, a rented one
insert into materialInfo (materialInfoId, materialName, unit) values ('M1', '水泥', '吨');
insert into materialInfo (materialInfoId, materialName, unit) values ('M7', '钢筋', '吨');
insert into materialInfo (materialInfoId, materialName, unit, riMtrl, qRate) values ('M8', '钢管', '米', '是', 1);

-- staff: a labour worker of the finance site, one of the head office, one of the finance site
insert into staff (staffId, staffName, isIncumbency, projectId, projectName) values ('YG-00391', '赵六', '是', 'GC-0195', '财务工地');
insert into staff (staffId, staffName, isIncumbency, isInUse, projectId, basicSalary) values ('YG-00501', '钱七', '是', '是', '00', 3000);
insert into staff (staffId, staffName, isIncumbency, isInUse, projectId, projectName, basicSalary) values ('YG-00502', '孙八', '是', '是', 'GC-0195', '财务工地', 2000);

-- the company's bank account
insert into bankAccount (accountId, accountName) values ('ICBC-01', '工行基本户');

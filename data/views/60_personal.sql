-- views of the module

CREATE VIEW v_psnlNotepadSort AS
select sortId,sortName,sortLevel,sortOrder from psnlNotepadSort;

-- each category with its direct parent (null for a top category; a category without a level is a top one)
CREATE VIEW v_psnlNotepadSortTree AS
select s.sortId,t.parentSortId from psnlNotepadSort s left join (select c.sortId,c.parentSortId from psnlNotepadSortTree c inner join psnlNotepadSort p on c.parentSortId=p.sortId inner join psnlNotepadSort k on c.sortId=k.sortId where iif(p.sortLevel is null,0,p.sortLevel)=iif(k.sortLevel is null,0,k.sortLevel)-1) t on s.sortId=t.sortId;

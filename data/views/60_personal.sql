-- views of the module

CREATE VIEW v_psnlNotepadSort AS
select sortId,sortName,sortLevel,sortOrder from psnlNotepadSort;

-- each category with its direct parent (null for a top category)
CREATE VIEW v_psnlNotepadSortTree AS
select s.sortId,t.parentSortId from psnlNotepadSort s left join (select c.sortId,c.parentSortId from psnlNotepadSortTree c inner join psnlNotepadSort p on c.parentSortId=p.sortId inner join psnlNotepadSort k on c.sortId=k.sortId where p.sortLevel=k.sortLevel-1) t on s.sortId=t.sortId;

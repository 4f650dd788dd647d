select a.* into confCopy from conf a where a.qty > 3; begin transaction; save transaction s1; rollback transaction s1

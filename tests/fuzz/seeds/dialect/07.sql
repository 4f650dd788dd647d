drop proc v_ps_mtrl

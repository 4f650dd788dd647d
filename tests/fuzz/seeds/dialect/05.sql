select [name] from MsysObjects WHERE type=1 and flags=0 and [name]='_tq_reserved'

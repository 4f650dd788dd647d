update [billInfo] a,[_tq_sysModCfg] b set a.[enableAttach]=b.[enableAttach]  where a.[doName]=b.[doName]

update [billInfo] set [enableAttach]=b.[enableAttach] from [billInfo] a,[_tq_sysModCfg] b where a.[doName]=b.[doName]

select top 5 distinctrow a.*, nz(amt,0) & 'x' from conf a where d>=#2024-01-02# and flag=True order by 1

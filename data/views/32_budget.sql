-- the quota catalogue of the tender budget: the catalogue's quotas and the budgets' own
CREATE VIEW v_quotaInfo AS
select quotaId,quotaName,unit,quotaPrice,quotaType,levelName,mtrlCost,laborCost,equipCost,otherCost,processSpecif,profitRate from quotaInfo
union all
select newQuotaId as quotaId,newQuotaName as quotaName,unit,quotaPrice,newQuotaType as quotaType,levelName,mtrlCost,laborCost,equipCost,otherCost,processSpecif,0 as profitRate from newQuotaInfo;

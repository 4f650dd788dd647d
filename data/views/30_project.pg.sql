-- PostgreSQL's own statements of the project module (written to pgcreate.sql as they are)

-- the project cost statistics source: costs per project up to a date, of one project state (empty:
-- all), with a least actual cost (null: any); the arguments come back as columns for the conditions
CREATE OR REPLACE FUNCTION fn_projectStat(date, text, numeric)
RETURNS TABLE (projectid varchar, projectname varchar, projtype varchar, costcount bigint, measurecost numeric,
               laborcost numeric, subletcost numeric, mtrlfee numeric, othercost numeric, actcost numeric,
               untildate date, mincost numeric)
LANGUAGE sql STABLE AS $$
select p.projectid::varchar, p.projectname::varchar, p.projstatus::varchar, count(*), sum(c.measurecost)::numeric,
       sum(c.laborcost)::numeric, sum(c.subletcost)::numeric, sum(c.mtrlfee)::numeric, sum(c.othercost)::numeric,
       sum(c.actcost)::numeric, $1, $3
from project p inner join v_dayprojcost c on c.projectid = p.projectid
where c.costdate < $1 + 1 and (coalesce($2, '') = '' or p.projstatus = $2)
group by p.projectid, p.projectname, p.projstatus
having $3 is null or sum(c.actcost) >= $3
$$;

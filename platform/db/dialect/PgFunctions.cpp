// The functions and types the system's SQL needs on PostgreSQL; run once per database.
#include "platform/db/dialect/Dialect.h"

namespace DbDialect {

// Builds one script that installs the citext extension and a set of kp_ functions giving
// PostgreSQL the value, search, date and format calls the SQL uses. IF NOT EXISTS and OR REPLACE
// let it run again over an existing install, though PostgreSQL refuses a replacement that changes
// a return type or renames a parameter. The three kp_format overloads are chosen by the type of
// the first argument. The text one casts its value to a timestamp or a number, hands it to the
// matching overload, and returns the text unchanged when that fails. They are declared IMMUTABLE,
// so the planner may fold calls on constants.
QString pgSystemScript()
{
    // A raw string, so the regex backslashes reach PostgreSQL as typed. kp_val keeps the leading
    // number: '12.5abc' gives 12.5, 'abc' gives 0. kp_instr(3, 'abcab', 'A') searches 'cab', finds
    // 2 and returns 2 + 3 - 1 = 4. kp_dateadd truncates n, and an unlisted unit counts as days.
    // kp_datediff 'h' counts hour boundaries, so 10:59 to 11:01 is 1; 'ww' counts Sundays from
    // 2000-01-02, while 'w' counts whole seven-day spans. In date patterns "m" after "h" means
    // minutes, through lasth. '#,##0.00' turns 1234.5 into 1,234.50, and '0.0#' trims 2.50 to 2.5.
    return QStringLiteral(R"SQL(
CREATE EXTENSION IF NOT EXISTS citext;

CREATE OR REPLACE FUNCTION kp_val(t text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN t IS NULL THEN NULL
              ELSE coalesce(substring(btrim(t) from '^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)')::double precision, 0) END
$$;

CREATE OR REPLACE FUNCTION kp_isnumeric(t text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(t ~ '^[ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)[ \t]*$', false)
$$;

CREATE OR REPLACE FUNCTION kp_instr(s integer, a text, b text) RETURNS integer LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN strpos(lower(substr(a, greatest(s, 1))), lower(b)) = 0 THEN 0
              ELSE strpos(lower(substr(a, greatest(s, 1))), lower(b)) + greatest(s, 1) - 1 END
$$;

CREATE OR REPLACE FUNCTION kp_dateadd(u text, n double precision, d timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE u
    WHEN 'yyyy' THEN d + make_interval(years => trunc(n)::int)
    WHEN 'q' THEN d + make_interval(months => 3 * trunc(n)::int)
    WHEN 'm' THEN d + make_interval(months => trunc(n)::int)
    WHEN 'ww' THEN d + make_interval(days => 7 * trunc(n)::int)
    WHEN 'h' THEN d + make_interval(hours => trunc(n)::int)
    WHEN 'n' THEN d + make_interval(mins => trunc(n)::int)
    WHEN 's' THEN d + make_interval(secs => trunc(n))
    ELSE d + make_interval(days => trunc(n)::int) END
$$;

CREATE OR REPLACE FUNCTION kp_datediff(u text, a timestamp, b timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $$
  SELECT (CASE u
    WHEN 'yyyy' THEN date_part('year', b) - date_part('year', a)
    WHEN 'q' THEN (date_part('year', b) * 4 + floor((date_part('month', b) - 1) / 3))
                - (date_part('year', a) * 4 + floor((date_part('month', a) - 1) / 3))
    WHEN 'm' THEN (date_part('year', b) * 12 + date_part('month', b)) - (date_part('year', a) * 12 + date_part('month', a))
    WHEN 'w' THEN trunc((b::date - a::date) / 7.0)
    WHEN 'ww' THEN floor((b::date - date '2000-01-02') / 7.0) - floor((a::date - date '2000-01-02') / 7.0)
    WHEN 'h' THEN floor(date_part('epoch', b) / 3600) - floor(date_part('epoch', a) / 3600)
    WHEN 'n' THEN floor(date_part('epoch', b) / 60) - floor(date_part('epoch', a) / 60)
    WHEN 's' THEN floor(date_part('epoch', b)) - floor(date_part('epoch', a))
    ELSE b::date - a::date END)::integer
$$;

CREATE OR REPLACE FUNCTION kp_datepart(u text, d timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $$
  SELECT (CASE u
    WHEN 'yyyy' THEN date_part('year', d)
    WHEN 'q' THEN date_part('quarter', d)
    WHEN 'm' THEN date_part('month', d)
    WHEN 'y' THEN date_part('doy', d)
    WHEN 'w' THEN date_part('dow', d) + 1
    WHEN 'ww' THEN floor((date_part('doy', d) + date_part('dow', date_trunc('year', d)) - 1) / 7) + 1
    WHEN 'h' THEN date_part('hour', d)
    WHEN 'n' THEN date_part('minute', d)
    WHEN 's' THEN floor(date_part('second', d))
    ELSE date_part('day', d) END)::integer
$$;

CREATE OR REPLACE FUNCTION kp_format(d timestamp, f text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE p text := lower(f); o text := ''; i int := 1; c text; r int; lasth boolean := false; v int;
BEGIN
  IF d IS NULL THEN RETURN NULL; END IF;
  IF p = 'general date' THEN
    RETURN CASE WHEN d::time = time '00:00' THEN to_char(d, 'YYYY-MM-DD') ELSE to_char(d, 'YYYY-MM-DD HH24:MI:SS') END;
  END IF;
  IF p IN ('short date', 'long date', 'medium date') THEN RETURN to_char(d, 'YYYY-MM-DD'); END IF;
  IF p = 'short time' THEN RETURN to_char(d, 'HH24:MI'); END IF;
  IF p IN ('long time', 'medium time') THEN RETURN to_char(d, 'HH24:MI:SS'); END IF;
  WHILE i <= length(p) LOOP
    c := substr(p, i, 1); r := 1;
    WHILE i + r <= length(p) AND substr(p, i + r, 1) = c LOOP r := r + 1; END LOOP;
    IF c = 'y' THEN
      o := o || CASE WHEN r >= 3 THEN to_char(d, 'YYYY') ELSE to_char(d, 'YY') END; lasth := false;
    ELSIF c IN ('m', 'd', 'h', 'n', 's') THEN
      v := CASE c WHEN 'm' THEN CASE WHEN lasth THEN date_part('minute', d) ELSE date_part('month', d) END
                  WHEN 'd' THEN date_part('day', d) WHEN 'h' THEN date_part('hour', d)
                  WHEN 'n' THEN date_part('minute', d) ELSE floor(date_part('second', d)) END;
      o := o || CASE WHEN r >= 2 THEN lpad(v::text, 2, '0') ELSE v::text END;
      IF c = 'h' THEN lasth := true; ELSIF c IN ('d', 's') THEN lasth := false; END IF;
    ELSE
      o := o || substr(f, i, r);
    END IF;
    i := i + r;
  END LOOP;
  RETURN o;
END $$;

CREATE OR REPLACE FUNCTION kp_format(n double precision, f text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE pct boolean := position('%' in f) > 0; dot int := position('.' in f); mind int := 0; maxd int := 0;
        i int; c text; s text; x numeric; ip text; fp text;
BEGIN
  IF n IS NULL THEN RETURN NULL; END IF;
  IF f !~ '[0#]' THEN RETURN n::text; END IF;
  x := n::numeric; IF pct THEN x := x * 100; END IF;
  IF dot > 0 THEN
    i := dot + 1;
    WHILE i <= length(f) LOOP
      c := substr(f, i, 1);
      IF c = '0' THEN mind := mind + 1; maxd := maxd + 1; ELSIF c = '#' THEN maxd := maxd + 1; ELSE EXIT; END IF;
      i := i + 1;
    END LOOP;
  END IF;
  s := round(x, maxd)::text;
  IF maxd > mind AND position('.' in s) > 0 THEN
    WHILE length(s) > position('.' in s) + mind AND right(s, 1) = '0' LOOP s := left(s, -1); END LOOP;
    IF right(s, 1) = '.' THEN s := left(s, -1); END IF;
  END IF;
  IF position(',' in f) > 0 THEN
    ip := split_part(s, '.', 1); fp := CASE WHEN position('.' in s) > 0 THEN '.' || split_part(s, '.', 2) ELSE '' END;
    s := regexp_replace(ip, '(\d)(?=(\d{3})+$)', '\1,', 'g') || fp;
  END IF;
  IF pct THEN s := s || '%'; END IF;
  RETURN s;
END $$;

CREATE OR REPLACE FUNCTION kp_format(t text, f text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF t IS NULL THEN RETURN NULL; END IF;
  IF f !~ '[0#]' AND lower(f) ~ '[ymdhns]' THEN
    BEGIN RETURN kp_format(t::timestamp, f); EXCEPTION WHEN others THEN RETURN t; END;
  ELSIF f ~ '[0#]' THEN
    BEGIN RETURN kp_format(btrim(t)::double precision, f); EXCEPTION WHEN others THEN RETURN t; END;
  END IF;
  RETURN t;
END $$;
)SQL");
}

} // namespace DbDialect

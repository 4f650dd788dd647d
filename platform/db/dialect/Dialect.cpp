// Token-level rewriter from the system's Jet SQL / T-SQL to SQLite or PostgreSQL.
#include "platform/db/dialect/Dialect.h"
#include <QDateTime>
#include <QHash>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QSet>

namespace {

enum class T { Ident, Number, String, Bracket, DQuote, Date, Param, Op, LParen, RParen, Comma, Semi, Raw };

struct Tok
{
    T t;
    QString s;
    QString ws;   // white space before the token
};
using Toks = QVector<Tok>;

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$'; }

Toks tokenize(const QString &s)
{
    Toks out;
    QString ws;
    const int n = int(s.size());
    int i = 0;
    auto push = [&](T t, const QString &text) {
        out.append(Tok{t, text, ws});
        ws.clear();
    };
    while (i < n) {
        QChar c = s[i];
        if (c.isSpace()) {
            ws += c;
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            ws += u' ';
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            int e = int(s.indexOf(QStringLiteral("*/"), i + 2));
            i = e < 0 ? n : e + 2;
            ws += u' ';
        } else if (c == u'\'') {
            int j = i + 1;
            while (j < n) {
                if (s[j] == u'\'') {
                    if (j + 1 < n && s[j + 1] == u'\'') { j += 2; continue; }
                    break;
                }
                ++j;
            }
            push(T::String, s.mid(i, j + 1 - i));
            i = j + 1;
        } else if (c == u'"') {
            int j = int(s.indexOf(u'"', i + 1));
            if (j < 0) j = n - 1;
            push(T::DQuote, s.mid(i, j + 1 - i));
            i = j + 1;
        } else if (c == u'[') {
            int j = int(s.indexOf(u']', i + 1));
            if (j < 0) j = n;
            push(T::Bracket, s.mid(i + 1, j - i - 1));
            i = j + 1;
        } else if (c == u'#') {
            int j = int(s.indexOf(u'#', i + 1));
            static const QRegularExpression dateRe(QStringLiteral("^[0-9]{1,4}[-/][0-9]{1,2}[-/][0-9]{1,4}( +[0-9]{1,2}:[0-9]{1,2}(:[0-9]{1,2})?)?$"));
            if (j > i && j - i < 32 && dateRe.match(s.mid(i + 1, j - i - 1).trimmed()).hasMatch()) {
                push(T::Date, s.mid(i + 1, j - i - 1).trimmed());
                i = j + 1;
            } else {
                push(T::Op, QStringLiteral("#"));
                ++i;
            }
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            if (j < n && (s[j] == u'e' || s[j] == u'E') && j + 1 < n
                && (s[j + 1].isDigit() || ((s[j + 1] == u'+' || s[j + 1] == u'-') && j + 2 < n && s[j + 2].isDigit()))) {
                j += 2;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            push(T::Number, s.mid(i, j - i));
            i = j;
        } else if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentChar(s[j]))
                ++j;
            push(T::Ident, s.mid(i, j - i));
            i = j;
        } else if (c == u'?') { push(T::Param, QStringLiteral("?")); ++i; }
        else if (c == u'(') { push(T::LParen, QStringLiteral("(")); ++i; }
        else if (c == u')') { push(T::RParen, QStringLiteral(")")); ++i; }
        else if (c == u',') { push(T::Comma, QStringLiteral(",")); ++i; }
        else if (c == u';') { push(T::Semi, QStringLiteral(";")); ++i; }
        else {
            static const QStringList two = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                            QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("::")};
            QString op(c);
            if (i + 1 < n && two.contains(s.mid(i, 2)))
                op = s.mid(i, 2);
            push(T::Op, op);
            i += int(op.size());
        }
    }
    if (!ws.isEmpty())
        out.append(Tok{T::Raw, QString(), ws});
    return out;
}

bool isId(const Tok &t, const char *word) { return t.t == T::Ident && t.s.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }
bool isOp(const Tok &t, const char *op) { return t.t == T::Op && t.s == QLatin1String(op); }

int matchParen(const Toks &v, int open)
{
    int depth = 0;
    for (int i = open; i < v.size(); ++i) {
        if (v[i].t == T::LParen) ++depth;
        else if (v[i].t == T::RParen && --depth == 0) return i;
    }
    return int(v.size()) - 1;
}

// Index of the first depth-0 identifier `word` in [b, e), or -1.
int findTop(const Toks &v, int b, int e, const char *word)
{
    int depth = 0;
    for (int i = b; i < e; ++i) {
        if (v[i].t == T::LParen) ++depth;
        else if (v[i].t == T::RParen) --depth;
        else if (depth == 0 && isId(v[i], word)) return i;
    }
    return -1;
}

QVector<QPair<int, int>> splitTop(const Toks &v, int b, int e)
{
    QVector<QPair<int, int>> parts;
    int depth = 0, start = b;
    for (int i = b; i < e; ++i) {
        if (v[i].t == T::LParen) ++depth;
        else if (v[i].t == T::RParen) --depth;
        else if (depth == 0 && v[i].t == T::Comma) {
            parts.append({start, i});
            start = i + 1;
        }
    }
    if (e > start || !parts.isEmpty())
        parts.append({start, e});
    return parts;
}

const QSet<QString> &pgReserved()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : {"all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization",
                              "between", "bigint", "binary", "bit", "boolean", "both", "case", "cast", "char", "character",
                              "check", "coalesce", "collate", "collation", "column", "concurrently", "constraint", "create",
                              "cross", "current_catalog", "current_date", "current_role", "current_schema", "current_time",
                              "current_timestamp", "current_user", "dec", "decimal", "default", "deferrable", "desc",
                              "distinct", "do", "else", "end", "except", "exists", "extract", "false", "fetch", "float",
                              "for", "foreign", "freeze", "from", "full", "grant", "greatest", "group", "grouping", "having",
                              "ilike", "in", "initially", "inner", "inout", "int", "integer", "intersect", "interval", "into",
                              "is", "isnull", "join", "lateral", "leading", "least", "left", "like", "limit", "localtime",
                              "localtimestamp", "national", "natural", "nchar", "none", "normalize", "not", "notnull", "null",
                              "nullif", "numeric", "offset", "on", "only", "or", "order", "out", "outer", "overlaps", "overlay",
                              "placing", "position", "precision", "primary", "real", "references", "returning", "right", "row",
                              "select", "session_user", "setof", "similar", "smallint", "some", "substring", "symmetric",
                              "table", "tablesample", "then", "time", "timestamp", "to", "trailing", "treat", "trim", "true",
                              "union", "unique", "user", "using", "values", "varchar", "variadic", "verbose", "when", "where",
                              "window", "with", "xmlattributes", "xmlconcat", "xmlelement", "xmlexists", "xmlforest",
                              "xmlnamespaces", "xmlparse", "xmlpi", "xmlroot", "xmlserialize", "xmltable"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

QString stripQuotes(const QString &s)
{
    if (s.size() >= 2 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front())
        return s.mid(1, s.size() - 2);
    return s;
}

class Rewriter
{
public:
    explicit Rewriter(DbEngine e) : pg(e == DbEngine::Postgres) {}

    QString run(const QString &sql)
    {
        Toks all = tokenize(sql);
        QString out;
        int start = 0;
        for (int i = 0; i <= all.size(); ++i) {
            if (i == all.size() || all[i].t == T::Semi) {
                Toks stmt = all.mid(start, i - start);
                out += statement(stmt);
                if (i < all.size())
                    out += all[i].ws + u';';
                start = i + 1;
            }
        }
        return out;
    }

private:
    bool pg;
    int paramNo = 0;

    static Toks raw(const QString &text, const QString &ws = QStringLiteral(" ")) { return {Tok{T::Raw, text, ws}}; }

    // ---- statements ----
    QString statement(Toks v)
    {
        int b = 0;
        while (b < v.size() && v[b].t == T::Raw && v[b].s.isEmpty())
            ++b;
        if (b >= v.size())
            return join(v);
        const Tok &first = v[b];
        QString lead = first.ws;
        if (first.t == T::Ident) {
            QString w = first.s.toLower();
            bool tranWord = b + 1 < v.size() && (isId(v[b + 1], "transaction") || isId(v[b + 1], "tran"));
            QString name = (tranWord && b + 2 < v.size() && v[b + 2].t == T::Ident) ? v[b + 2].s : QString();
            if (w == u"begin" && tranWord) return lead + QStringLiteral("BEGIN");
            if (w == u"save" && tranWord) return lead + QStringLiteral("SAVEPOINT ") + name;
            if (w == u"commit" && tranWord) return lead + QStringLiteral("COMMIT");
            if (w == u"rollback" && tranWord)
                return lead + (name.isEmpty() ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
            if (w == u"select") selectInto(v, b);
            else if (w == u"update") updateJoin(v, b);
            else if (w == u"delete") deleteStar(v, b);
            else if (w == u"create" && b + 1 < v.size() && isId(v[b + 1], "table")) createTable(v, b);
            else if (w == u"alter" && b + 1 < v.size() && isId(v[b + 1], "table")) return alterTable(v, b);
        }
        return expr(v, 0, int(v.size()));
    }

    void selectInto(Toks &v, int b)
    {
        int into = findTop(v, b, int(v.size()), "into");
        int from = findTop(v, b, int(v.size()), "from");
        if (into < 0 || into + 1 >= v.size() || (from >= 0 && from < into))
            return;
        int tEnd = into + 2;
        while (tEnd + 1 < v.size() && isOp(v[tEnd], ".")) tEnd += 2;
        Toks target = v.mid(into + 1, tEnd - into - 1);
        Toks out = raw(QStringLiteral("CREATE TABLE"), v[b].ws);
        out += target;
        out += raw(QStringLiteral("AS"));
        Tok sel = v[b];
        sel.ws = QStringLiteral(" ");
        out.append(sel);
        out += v.mid(b + 1, into - b - 1);
        out += v.mid(tEnd);
        v = out;
    }

    void deleteStar(Toks &v, int b)
    {
        if (b + 1 < v.size() && isOp(v[b + 1], "*")) {
            v.remove(b + 1);
        } else if (b + 3 < v.size() && (v[b + 1].t == T::Ident || v[b + 1].t == T::Bracket) && isOp(v[b + 2], ".")
                   && isOp(v[b + 3], "*")) {
            v.remove(b + 1, 3);
        }
    }

    void updateJoin(Toks &v, int b)
    {
        int set = findTop(v, b, int(v.size()), "set");
        if (set < 0)
            return;
        Toks seg = v.mid(b + 1, set - b - 1);
        bool hasJoin = false;
        for (const Tok &t : seg)
            if (isId(t, "join")) hasJoin = true;
        if (!hasJoin)
            return;
        // Drop the parentheses that group joins.
        for (bool again = true; again;) {
            again = false;
            for (int i = 0; i < seg.size(); ++i) {
                if (seg[i].t != T::LParen) continue;
                int m = matchParen(seg, i);
                if (findTop(seg, i + 1, m, "join") >= 0) {
                    seg.remove(m);
                    seg.remove(i);
                    again = true;
                    break;
                }
            }
        }
        auto isJoinWord = [](const Tok &t) { return isId(t, "inner") || isId(t, "left") || isId(t, "right") || isId(t, "join"); };
        int i = 0;
        Toks target;
        while (i < seg.size() && !isJoinWord(seg[i]))
            target.append(seg[i++]);
        QVector<Toks> refs, conds;
        while (i < seg.size()) {
            while (i < seg.size() && (isId(seg[i], "inner") || isId(seg[i], "left") || isId(seg[i], "right") || isId(seg[i], "outer")))
                ++i;
            if (i < seg.size() && isId(seg[i], "join")) ++i;
            Toks ref, cond;
            while (i < seg.size() && !isId(seg[i], "on")) ref.append(seg[i++]);
            if (i < seg.size()) ++i;
            int depth = 0;
            while (i < seg.size()) {
                if (seg[i].t == T::LParen) ++depth;
                else if (seg[i].t == T::RParen) --depth;
                else if (depth == 0 && isJoinWord(seg[i])) break;
                cond.append(seg[i++]);
            }
            refs.append(ref);
            conds.append(cond);
        }
        if (!target.isEmpty() && target[0].ws.isEmpty())
            target[0].ws = QStringLiteral(" ");
        // `UPDATE t a` -> `UPDATE t AS a`
        if (target.size() == 2 && target[1].t == T::Ident)
            target.insert(1, Tok{T::Raw, QStringLiteral("AS"), QStringLiteral(" ")});
        int where = findTop(v, set, int(v.size()), "where");
        int aEnd = where < 0 ? int(v.size()) : where;
        Toks assigns;
        auto parts = splitTop(v, set + 1, aEnd);
        for (int p = 0; p < parts.size(); ++p) {
            int pb = parts[p].first, pe = parts[p].second;
            if (p) assigns.append(Tok{T::Comma, QStringLiteral(","), QString()});
            if (pe - pb >= 4 && (v[pb].t == T::Ident || v[pb].t == T::Bracket) && isOp(v[pb + 1], ".")
                && (v[pb + 2].t == T::Ident || v[pb + 2].t == T::Bracket)) {
                Tok col = v[pb + 2];
                col.ws = v[pb].ws.isEmpty() ? QStringLiteral(" ") : v[pb].ws;
                assigns.append(col);
                assigns += v.mid(pb + 3, pe - pb - 3);
            } else {
                assigns += v.mid(pb, pe - pb);
            }
        }
        Toks out;
        out.append(v[b]);
        out += target;
        out += raw(QStringLiteral("SET"));
        out += assigns;
        out += raw(QStringLiteral("FROM"));
        for (int r = 0; r < refs.size(); ++r) {
            if (r) out.append(Tok{T::Comma, QStringLiteral(","), QString()});
            out += refs[r];
        }
        out += raw(QStringLiteral("WHERE"));
        bool firstCond = true;
        auto addCond = [&](const Toks &c) {
            if (!firstCond) out += raw(QStringLiteral("AND"));
            firstCond = false;
            out += raw(QStringLiteral("("));
            out += c;
            out += raw(QStringLiteral(")"), QString());
        };
        for (const Toks &c : conds) addCond(c);
        if (where >= 0) addCond(v.mid(where + 1));
        v = out;
    }

    struct TypeMap { QString sqlite, pg; bool autoInc = false; bool text = false; };

    TypeMap mapType(const QString &name, const QStringList &args) const
    {
        const QString n = name.toLower();
        TypeMap m;
        auto textT = [&] { m.sqlite = QStringLiteral("TEXT COLLATE NOCASE"); m.pg = QStringLiteral("citext"); m.text = true; };
        if (n == u"counter" || n == u"autoincrement" || n == u"identity" || n == u"serial") {
            m.autoInc = true;
        } else if (n == u"text" || n == u"varchar" || n == u"char" || n == u"nvarchar" || n == u"nchar" || n == u"string"
                   || n == u"memo" || n == u"longtext" || n == u"ntext" || n == u"longchar" || n == u"note"
                   || n == u"uniqueidentifier" || n == u"guid" || n == u"varchar2" || n == u"character" || n == u"citext") {
            textT();
        } else if (n == u"long" || n == u"int" || n == u"integer" || n == u"smallint" || n == u"short" || n == u"byte"
                   || n == u"tinyint" || n == u"int4" || n == u"integer4" || n == u"yesno" || n == u"bit"
                   || n == u"logical" || n == u"boolean" || n == u"bool") {
            m.sqlite = QStringLiteral("INTEGER"); m.pg = QStringLiteral("integer");
        } else if (n == u"bigint") {
            m.sqlite = QStringLiteral("INTEGER"); m.pg = QStringLiteral("bigint");
        } else if (n == u"double" || n == u"float" || n == u"real" || n == u"single" || n == u"float8" || n == u"float4"
                   || n == u"number" || n == u"ieeedouble" || n == u"ieeesingle") {
            m.sqlite = QStringLiteral("REAL"); m.pg = QStringLiteral("double precision");
        } else if (n == u"currency" || n == u"money" || n == u"smallmoney") {
            m.sqlite = QStringLiteral("REAL"); m.pg = QStringLiteral("numeric(19,4)");
        } else if (n == u"decimal" || n == u"numeric" || n == u"dec") {
            m.sqlite = QStringLiteral("REAL");
            m.pg = args.size() == 2 ? QStringLiteral("numeric(%1,%2)").arg(args[0], args[1])
                                    : args.size() == 1 ? QStringLiteral("numeric(%1)").arg(args[0]) : QStringLiteral("numeric(18,0)");
        } else if (n == u"datetime" || n == u"date" || n == u"time" || n == u"smalldatetime" || n == u"timestamp"
                   || n == u"datetime2") {
            m.sqlite = QStringLiteral("DATETIME"); m.pg = QStringLiteral("timestamp");
        } else if (n == u"longbinary" || n == u"image" || n == u"oleobject" || n == u"binary" || n == u"varbinary"
                   || n == u"general" || n == u"blob" || n == u"bytea") {
            m.sqlite = QStringLiteral("BLOB"); m.pg = QStringLiteral("bytea");
        } else {
            m.sqlite = name; m.pg = name;
        }
        return m;
    }

    // One column definition [b, e): name, type, the rest.
    Toks columnDef(const Toks &v, int b, int e, bool *isAuto)
    {
        Toks out;
        if (b >= e) return out;
        out.append(v[b]);
        int i = b + 1;
        if (i >= e || v[i].t != T::Ident) {
            out += v.mid(i, e - i);
            return out;
        }
        QString tname = v[i].s;
        QString tws = v[i].ws;
        ++i;
        QStringList args;
        if (i < e && v[i].t == T::LParen) {
            int m = matchParen(v, i);
            for (int k = i + 1; k < m; ++k)
                if (v[k].t == T::Number) args << v[k].s;
            i = m + 1;
        }
        // "double precision", "character varying"
        if (i < e && (isId(v[i], "precision") || isId(v[i], "varying"))) ++i;
        TypeMap tm = mapType(tname, args);
        Toks rest = v.mid(i, e - i);
        for (int k = 0; k < rest.size(); ++k) {
            if (isId(rest[k], "identity")) {
                int end = k + 1;
                if (end < rest.size() && rest[end].t == T::LParen) end = matchParen(rest, end) + 1;
                rest.remove(k, end - k);
                tm.autoInc = true;
                break;
            }
        }
        if (tm.autoInc) {
            *isAuto = true;
            if (pg) {
                out += raw(tname.compare(QLatin1String("bigint"), Qt::CaseInsensitive) == 0 ? QStringLiteral("bigserial")
                                                                                         : QStringLiteral("serial"), tws);
            } else {
                out += raw(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), tws);
                for (int k = 0; k + 1 < rest.size(); ++k) {
                    if (isId(rest[k], "primary") && isId(rest[k + 1], "key")) {
                        int from = k;
                        if (k >= 2 && isId(rest[k - 2], "constraint")) from = k - 2;
                        rest.remove(from, k + 2 - from);
                        break;
                    }
                }
            }
        } else {
            out += raw(pg ? tm.pg : tm.sqlite, tws);
        }
        // SQLite wants an expression default in parentheses.
        for (int k = 0; k < rest.size(); ++k) {
            if (!pg && isId(rest[k], "default") && k + 2 < rest.size() && rest[k + 1].t == T::Ident && rest[k + 2].t == T::LParen) {
                int m = matchParen(rest, k + 2);
                rest.insert(m + 1, Tok{T::RParen, QStringLiteral(")"), QString()});
                rest.insert(k + 1, Tok{T::LParen, QStringLiteral("("), QStringLiteral(" ")});
                break;
            }
        }
        out += rest;
        return out;
    }

    void createTable(Toks &v, int b)
    {
        int open = -1;
        for (int i = b; i < v.size(); ++i)
            if (v[i].t == T::LParen) { open = i; break; }
        if (open < 0) return;
        int close = matchParen(v, open);
        auto parts = splitTop(v, open + 1, close);
        QVector<Toks> defs;
        bool anyAuto = false;
        QVector<bool> isConstraint;
        for (auto &p : parts) {
            const Tok &f = v[p.first];
            bool cons = isId(f, "constraint") || isId(f, "primary") || isId(f, "unique") || isId(f, "foreign")
                        || isId(f, "check") || isId(f, "index");
            isConstraint.append(cons);
            if (cons) {
                defs.append(v.mid(p.first, p.second - p.first));
            } else {
                bool a = false;
                defs.append(columnDef(v, p.first, p.second, &a));
                anyAuto = anyAuto || a;
            }
        }
        Toks out = v.mid(0, open + 1);
        bool first = true;
        for (int d = 0; d < defs.size(); ++d) {
            if (!pg && anyAuto && isConstraint[d] && findTop(defs[d], 0, int(defs[d].size()), "primary") >= 0)
                continue;   // the autoincrement column is the key already
            if (!first) out.append(Tok{T::Comma, QStringLiteral(","), QString()});
            first = false;
            out += defs[d];
        }
        out += v.mid(close);
        v = out;
    }

    QString alterTable(Toks &v, int b)
    {
        // ALTER TABLE name ADD [COLUMN] defs | ALTER COLUMN def | ...
        int nameEnd = b + 3;
        while (nameEnd + 1 < v.size() && isOp(v[nameEnd], ".")) nameEnd += 2;
        if (nameEnd >= v.size()) return expr(v, 0, int(v.size()));
        QString head = join(v.mid(0, nameEnd));
        int i = nameEnd;
        if (isId(v[i], "add") && !(i + 1 < v.size() && (isId(v[i + 1], "constraint") || isId(v[i + 1], "primary")))) {
            ++i;
            if (i < v.size() && isId(v[i], "column")) ++i;
            QStringList stmts;
            for (auto &p : splitTop(v, i, int(v.size()))) {
                bool a = false;
                Toks def = columnDef(v, p.first, p.second, &a);
                if (!def.isEmpty()) def[0].ws = QStringLiteral(" ");
                stmts << head + QStringLiteral(" ADD COLUMN") + expr(def, 0, int(def.size()));
            }
            return stmts.join(QStringLiteral("; "));
        }
        if (isId(v[i], "alter") && i + 1 < v.size() && isId(v[i + 1], "column")) {
            if (!pg)
                return v[b].ws + QStringLiteral("SELECT 1");   // SQLite columns take any type
            if (i + 3 < v.size() && (isId(v[i + 3], "drop") || isId(v[i + 3], "set")))
                return expr(v, 0, int(v.size()));
            bool a = false;
            Toks def = columnDef(v, i + 2, int(v.size()), &a);
            if (def.size() < 2) return expr(v, 0, int(v.size()));
            QString col = join(def.mid(0, 1)).trimmed();
            QString type = def[1].s;
            return head + QStringLiteral(" ALTER COLUMN ") + col + QStringLiteral(" TYPE ") + type
                   + QStringLiteral(" USING ") + col + QStringLiteral("::") + type;
        }
        return expr(v, 0, int(v.size()));
    }

    // ---- expressions ----
    QString join(const Toks &v) const
    {
        QString s;
        for (const Tok &t : v)
            s += t.ws + (t.t == T::Bracket ? u'[' + t.s + u']' : t.s);
        return s;
    }

    QString bracket(const QString &name) const
    {
        if (!pg)
            return u'[' + name + u']';
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (plain.match(name).hasMatch())
            return pgReserved().contains(name.toLower()) ? u'"' + name.toLower() + u'"' : name;
        QString n = name;
        n.replace(u'"', QStringLiteral("\"\""));
        return u'"' + n + u'"';
    }

    QString dateLiteral(const QString &text) const
    {
        QString t = text;
        t.replace(u'/', u'-');
        QStringList parts = t.split(u' ', Qt::SkipEmptyParts);
        QStringList d = parts.value(0).split(u'-');
        int y, m, dd;
        if (d.value(0).size() == 4) { y = d.value(0).toInt(); m = d.value(1).toInt(); dd = d.value(2).toInt(); }
        else { m = d.value(0).toInt(); dd = d.value(1).toInt(); y = d.value(2).toInt(); }
        QString out = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(dd, 2, 10, QLatin1Char('0'));
        if (parts.size() > 1) {
            QStringList tm = parts[1].split(u':');
            out += QStringLiteral(" %1:%2:%3").arg(tm.value(0).toInt(), 2, 10, QLatin1Char('0'))
                       .arg(tm.value(1).toInt(), 2, 10, QLatin1Char('0')).arg(tm.value(2).toInt(), 2, 10, QLatin1Char('0'));
        }
        return pg ? QStringLiteral("timestamp '") + out + u'\'' : u'\'' + out + u'\'';
    }

    static bool looksBoolean(const QString &cond)
    {
        static const QRegularExpression strs(QStringLiteral("'(?:[^']|'')*'"));
        static const QRegularExpression cmp(QStringLiteral("(=|<|>|\\b(is|like|in|between|exists|not|and|or|true|false)\\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
        QString c = cond;
        c.remove(strs);
        return cmp.match(c).hasMatch();
    }

    QString ts(const QString &x) const { return pg ? u'(' + x + QStringLiteral(")::timestamp") : x; }
    QString tx(const QString &x) const { return pg ? u'(' + x + QStringLiteral(")::text") : x; }

    QString unitArg(const Toks &v, QPair<int, int> r) const
    {
        QString u = r.second > r.first ? stripQuotes(v[r.first].s) : QString();
        QString c = DbDialect::canonicalDateUnit(u);
        return u'\'' + (c.isEmpty() ? u : c) + u'\'';
    }

    // Mapped type of a cast/convert target.
    QString castType(const Toks &v, int b, int e) const
    {
        if (b >= e) return QString();
        QString n = v[b].s.toLower();
        QStringList args;
        for (int k = b + 1; k < e; ++k)
            if (v[k].t == T::Number) args << v[k].s;
        if (n == u"varchar" || n == u"nvarchar" || n == u"char" || n == u"nchar" || n == u"text" || n == u"ntext")
            return pg ? (args.isEmpty() ? QStringLiteral("text") : QStringLiteral("varchar(%1)").arg(args[0])) : QStringLiteral("text");
        if (n == u"datetime" || n == u"date" || n == u"smalldatetime")
            return pg ? QStringLiteral("timestamp") : QStringLiteral("text");
        if (n == u"int" || n == u"integer" || n == u"bigint" || n == u"smallint" || n == u"long" || n == u"bit")
            return pg ? QStringLiteral("integer") : QStringLiteral("integer");
        if (n == u"float" || n == u"real" || n == u"double")
            return pg ? QStringLiteral("double precision") : QStringLiteral("real");
        if (n == u"money" || n == u"decimal" || n == u"numeric")
            return pg ? (args.size() == 2 ? QStringLiteral("numeric(%1,%2)").arg(args[0], args[1]) : QStringLiteral("numeric(19,4)"))
                      : QStringLiteral("real");
        QString s;
        for (int k = b; k < e; ++k) s += v[k].ws + v[k].s;
        return s.trimmed();
    }

    QString func(const QString &orig, const Toks &v, const QVector<QPair<int, int>> &r, const QString &parenWs)
    {
        const QString f = orig.toLower();
        const int firstParam = paramNo;
        QStringList a;
        auto args = [&] {
            if (a.isEmpty())
                for (auto &p : r) a << expr(v, p.first, p.second).trimmed();
        };
        const int n = int(r.size());
        if (f == u"cast" && n == 1) {
            int as = -1, depth = 0;
            for (int k = r[0].first; k < r[0].second; ++k) {
                if (v[k].t == T::LParen) ++depth;
                else if (v[k].t == T::RParen) --depth;
                else if (depth == 0 && isId(v[k], "as")) as = k;
            }
            if (as > 0)
                return QStringLiteral("cast(") + expr(v, r[0].first, as).trimmed() + QStringLiteral(" as ")
                       + castType(v, as + 1, r[0].second) + u')';
        }
        if (f == u"convert" && n >= 2) {
            QString type = castType(v, r[0].first, r[0].second);
            QString x = expr(v, r[1].first, r[1].second).trimmed();
            QString len;
            for (int k = r[0].first; k < r[0].second; ++k)
                if (v[k].t == T::Number) len = v[k].s;
            if (n >= 3 && (type.contains(QLatin1String("text")) || type.contains(QLatin1String("varchar")))) {
                QString style = expr(v, r[2].first, r[2].second).trimmed();
                QString full = pg ? QStringLiteral("to_char(%1,'YYYY-MM-DD HH24:MI:SS')").arg(ts(x))
                                  : QStringLiteral("kp_datetext(%1)").arg(x);
                if (style == u"23" || style == u"102" || style == u"111")
                    len = len.isEmpty() || len.toInt() > 10 ? QStringLiteral("10") : len;
                return len.isEmpty() ? full : (pg ? QStringLiteral("left(%1,%2)") : QStringLiteral("substr(%1,1,%2)")).arg(full, len);
            }
            return QStringLiteral("cast(%1 as %2)").arg(x, type);
        }
        if ((f == u"dateadd" || f == u"datediff") && n == 3) {
            args();
            if (f == u"dateadd")
                return QStringLiteral("kp_dateadd(%1,%2,%3)").arg(unitArg(v, r[0]), a[1], ts(a[2]));
            return QStringLiteral("kp_datediff(%1,%2,%3)").arg(unitArg(v, r[0]), ts(a[1]), ts(a[2]));
        }
        if (f == u"datepart" && n >= 2) {
            args();
            return QStringLiteral("kp_datepart(%1,%2)").arg(unitArg(v, r[0]), ts(a[1]));
        }
        args();
        if (f == u"iif" && n == 3) {
            QString c = a[0];
            if (pg && !looksBoolean(c)) c = u'(' + c + QStringLiteral(")<>0");
            return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(c, a[1], a[2]);
        }
        if (f == u"isnull" && n == 1) return QStringLiteral("(%1 IS NULL)").arg(a[0]);
        if ((f == u"isnull" || f == u"nz" || f == u"ifnull") && n == 2) return QStringLiteral("coalesce(%1,%2)").arg(a[0], a[1]);
        if (f == u"nz" && n == 1) return QStringLiteral("coalesce(%1,0)").arg(a[0]);
        if (f == u"format" && n == 2) return QStringLiteral("kp_format(%1,%2)").arg(a[0], a[1]);
        if (f == u"cstr" || f == u"str") return pg ? QStringLiteral("(%1)::text").arg(a.value(0)) : QStringLiteral("cast(%1 as text)").arg(a.value(0));
        if (f == u"cdbl" || f == u"csng") return pg ? QStringLiteral("(%1)::float8").arg(a.value(0)) : QStringLiteral("cast(%1 as real)").arg(a.value(0));
        if (f == u"clng" || f == u"cint")
            return pg ? QStringLiteral("round((%1)::numeric)::int").arg(a.value(0)) : QStringLiteral("cast(round(%1) as integer)").arg(a.value(0));
        if (f == u"ccur") return pg ? QStringLiteral("(%1)::numeric(19,4)").arg(a.value(0)) : QStringLiteral("cast(%1 as real)").arg(a.value(0));
        if (f == u"val") return QStringLiteral("kp_val(%1)").arg(tx(a.value(0)));
        if (f == u"int") return pg ? QStringLiteral("floor(%1)").arg(a.value(0)) : QStringLiteral("kp_int(%1)").arg(a.value(0));
        if (f == u"fix") return pg ? QStringLiteral("trunc(%1)").arg(a.value(0)) : QStringLiteral("cast(%1 as integer)").arg(a.value(0));
        if (f == u"left" && n == 2) return pg ? QStringLiteral("left(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("substr(%1,1,%2)").arg(a[0], a[1]);
        if (f == u"right" && n == 2) return pg ? QStringLiteral("right(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("kp_right(%1,%2)").arg(a[0], a[1]);
        if ((f == u"mid" || f == u"substring") && n >= 2)
            return n == 2 ? QStringLiteral("substr(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("substr(%1,%2,%3)").arg(tx(a[0]), a[1], a[2]);
        if (f == u"len" || f == u"length") return QStringLiteral("length(%1)").arg(tx(a.value(0)));
        if (f == u"instr" && n == 2) return pg ? QStringLiteral("strpos(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("instr(%1,%2)").arg(a[0], a[1]);
        if (f == u"instr" && n == 3) return QStringLiteral("kp_instr(%1,%2,%3)").arg(a[0], tx(a[1]), a[2]);
        if (f == u"charindex" && n == 2) return pg ? QStringLiteral("strpos(%1,%2)").arg(tx(a[1]), a[0]) : QStringLiteral("instr(%1,%2)").arg(a[1], a[0]);
        if (f == u"charindex" && n == 3) return QStringLiteral("kp_instr(%1,%2,%3)").arg(a[2], tx(a[1]), a[0]);
        if (f == u"ucase" || f == u"upper") return QStringLiteral("upper(%1)").arg(a.value(0));
        if (f == u"lcase" || f == u"lower") return QStringLiteral("lower(%1)").arg(a.value(0));
        if ((f == u"trim" || f == u"ltrim" || f == u"rtrim") && n == 1) return QStringLiteral("%1(%2)").arg(f, a[0]);
        if ((f == u"now" || f == u"getdate" || f == u"sysdatetime") && n == 0)
            return pg ? QStringLiteral("localtimestamp(0)") : QStringLiteral("datetime('now','localtime')");
        if (f == u"date" && n == 0) return pg ? QStringLiteral("current_date") : QStringLiteral("date('now','localtime')");
        if (f == u"time" && n == 0) return pg ? QStringLiteral("localtime(0)") : QStringLiteral("time('now','localtime')");
        if (f == u"date" && n == 1) return pg ? QStringLiteral("(%1)::date").arg(a[0]) : QStringLiteral("date(%1)").arg(a[0]);
        static const QHash<QString, QString> parts = {
            {QStringLiteral("year"), QStringLiteral("yyyy")}, {QStringLiteral("month"), QStringLiteral("m")},
            {QStringLiteral("day"), QStringLiteral("d")}, {QStringLiteral("hour"), QStringLiteral("h")},
            {QStringLiteral("minute"), QStringLiteral("n")}, {QStringLiteral("second"), QStringLiteral("s")},
            {QStringLiteral("weekday"), QStringLiteral("w")}};
        if (n == 1 && parts.contains(f)) return QStringLiteral("kp_datepart('%1',%2)").arg(parts[f], ts(a[0]));
        if (f == u"round" && n == 2 && pg) return QStringLiteral("round((%1)::numeric,%2)").arg(a[0], a[1]);
        if (f == u"round" && n == 1 && pg) return QStringLiteral("round((%1)::numeric)").arg(a[0]);
        if (f == u"sgn") return QStringLiteral("sign(%1)").arg(a.value(0));
        if (f == u"sqr") return QStringLiteral("sqrt(%1)").arg(a.value(0));
        if (f == u"newid" && n == 0) return pg ? QStringLiteral("upper(gen_random_uuid()::text)") : QStringLiteral("kp_newid()");
        if (f == u"scope_identity" && n == 0) return pg ? QStringLiteral("lastval()") : QStringLiteral("last_insert_rowid()");
        QStringList keep;
        paramNo = firstParam;
        for (auto &p : r) keep << expr(v, p.first, p.second);
        return orig + parenWs + u'(' + keep.join(u',') + u')';
    }

    QString expr(const Toks &v, int b, int e)
    {
        QString out;
        QString limit;
        for (int i = b; i < e; ++i) {
            const Tok &t = v[i];
            const bool prevDot = i > b && isOp(v[i - 1], ".");
            switch (t.t) {
            case T::Ident: {
                const QString w = t.s.toLower();
                if (i + 1 < e && v[i + 1].t == T::LParen && !prevDot) {
                    int close = matchParen(v, i + 1);
                    if (close >= e) close = e - 1;
                    auto r = splitTop(v, i + 2, close);
                    if (r.size() == 1 && r[0].first == r[0].second) r.clear();
                    out += t.ws + func(t.s, v, r, v[i + 1].ws);
                    i = close;
                    continue;
                }
                if (w == u"select") {
                    out += t.ws + t.s;
                    int j = i + 1;
                    if (j < e && (isId(v[j], "distinct") || isId(v[j], "distinctrow") || isId(v[j], "all"))) {
                        out += v[j].ws + (isId(v[j], "distinctrow") ? QStringLiteral("DISTINCT") : v[j].s);
                        ++j;
                    }
                    if (j + 1 < e && isId(v[j], "top")) {
                        if (v[j + 1].t == T::Number) { limit = v[j + 1].s; j += 2; }
                        else if (v[j + 1].t == T::LParen && j + 3 < e && v[j + 3].t == T::RParen) { limit = v[j + 2].s; j += 4; }
                        if (j < e && isId(v[j], "percent")) ++j;
                    }
                    i = j - 1;
                    continue;
                }
                if (w == u"distinctrow") { out += t.ws + QStringLiteral("DISTINCT"); continue; }
                if (!prevDot && (w == u"true" || w == u"false")) { out += t.ws + (w == u"true" ? u'1' : u'0'); continue; }
                if (w == u"mod") { out += t.ws + u'%'; continue; }
                if (w == u"n" && i + 1 < e && v[i + 1].t == T::String && v[i + 1].ws.isEmpty()) continue;
                if (w == u"@@identity") { out += t.ws + (pg ? QStringLiteral("lastval()") : QStringLiteral("last_insert_rowid()")); continue; }
                out += t.ws + t.s;
                continue;
            }
            case T::Bracket: out += t.ws + bracket(t.s); continue;
            case T::Date: out += t.ws + dateLiteral(t.s); continue;
            case T::Param: out += t.ws + (pg ? QStringLiteral("$%1").arg(++paramNo) : QStringLiteral("?")); continue;
            case T::Op:
                if (t.s == u"&") { out += t.ws + QStringLiteral("||"); continue; }
                if (t.s == u"+" && ((i > b && v[i - 1].t == T::String) || (i + 1 < e && v[i + 1].t == T::String))) {
                    out += t.ws + QStringLiteral("||");
                    continue;
                }
                if (t.s == u"/") { out += t.ws + QStringLiteral("*1.0/"); continue; }
                if (t.s == u"\\") { out += t.ws + u'/'; continue; }
                out += t.ws + t.s;
                continue;
            case T::LParen: {
                int close = matchParen(v, i);
                if (close >= e) close = e - 1;
                out += t.ws + u'(' + expr(v, i + 1, close) + (close > i ? v[close].ws : QString()) + u')';
                i = close;
                continue;
            }
            default:
                out += t.ws + t.s;
            }
        }
        if (!limit.isEmpty()) {
            int keep = int(out.size());
            while (keep > 0 && out[keep - 1].isSpace()) --keep;
            out = out.left(keep) + QStringLiteral(" LIMIT ") + limit + out.mid(keep);
        }
        return out;
    }
};

// SQL Server catalogue queries of the maintenance code.
bool catalogue(const QString &sql, DbEngine e, QString *out)
{
    static const QRegularExpression dbq(QStringLiteral("^\\s*select\\s+name\\s+from\\s+(sys\\.databases|master\\.dbo\\.sysdatabases)\\s+where\\s+name\\s*=\\s*('(?:[^']|'')*')\\s*;?\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression objq(QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+dbo\\.sysobjects\\s+where\\s+id\\s*=\\s*object_id\\(\\s*N?'\\[dbo\\]\\.\\[((?:[^'\\]])*)\\]'\\s*\\)\\s+and\\s+OBJECTPROPERTY\\(\\s*id\\s*,\\s*N?'(\\w+)'\\s*\\)\\s*=\\s*1\\s*;?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    auto m = dbq.match(sql);
    if (m.hasMatch()) {
        *out = e == DbEngine::Postgres
                   ? QStringLiteral("SELECT datname AS name FROM pg_database WHERE datname = %1").arg(m.captured(2))
                   : QStringLiteral("SELECT name FROM pragma_database_list WHERE name = %1").arg(m.captured(2));
        return true;
    }
    m = objq.match(sql);
    if (m.hasMatch()) {
        QString name = m.captured(1);
        bool proc = m.captured(2).compare(QLatin1String("IsProcedure"), Qt::CaseInsensitive) == 0;
        if (e == DbEngine::Postgres)
            *out = proc ? QStringLiteral("SELECT proname AS name FROM pg_proc WHERE lower(proname) = lower('%1')").arg(name)
                        : QStringLiteral("SELECT table_name AS name FROM information_schema.tables WHERE lower(table_name) = lower('%1')").arg(name);
        else
            *out = proc ? QStringLiteral("SELECT NULL AS name WHERE 0")
                        : QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = '%1' COLLATE NOCASE").arg(name);
        return true;
    }
    return false;
}

struct Cache
{
    QReadWriteLock lock;
    QHash<QString, QString> map[2];
};
Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

namespace DbDialect {

QString canonicalDateUnit(const QString &unit)
{
    static const QHash<QString, QString> units = {
        {"yyyy", "yyyy"}, {"year", "yyyy"}, {"yy", "yyyy"},
        {"q", "q"}, {"qq", "q"}, {"quarter", "q"},
        {"m", "m"}, {"mm", "m"}, {"month", "m"},
        {"y", "y"}, {"dy", "y"}, {"dayofyear", "y"},
        {"d", "d"}, {"dd", "d"}, {"day", "d"},
        {"w", "w"}, {"dw", "w"}, {"weekday", "w"},
        {"ww", "ww"}, {"wk", "ww"}, {"week", "ww"},
        {"h", "h"}, {"hh", "h"}, {"hour", "h"},
        {"n", "n"}, {"mi", "n"}, {"minute", "n"},
        {"s", "s"}, {"ss", "s"}, {"second", "s"}};
    return units.value(unit.trimmed().toLower());
}

QString rewrite(const QString &sql, DbEngine engine)
{
    QString out;
    if (catalogue(sql, engine, &out))
        return out;
    Rewriter r(engine);
    return r.run(sql);
}

// A quick look for anything the rewriter would change; most inserts and plain selects have nothing.
bool needsRewrite(const QString &sql)
{
    static const QSet<QString> funcs = [] {
        QSet<QString> s;
        for (const char *w : {"iif", "isnull", "nz", "ifnull", "format", "cstr", "str", "cdbl", "csng", "clng", "cint", "ccur",
                              "val", "int", "fix", "left", "right", "mid", "substring", "len", "length", "instr", "charindex",
                              "ucase", "lcase", "now", "getdate", "sysdatetime", "date", "time", "year", "month", "day", "hour",
                              "minute", "second", "weekday", "round", "sgn", "sqr", "newid", "scope_identity", "cast", "convert",
                              "dateadd", "datediff", "datepart"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : {"top", "distinctrow", "true", "false", "mod", "sys", "dbo", "master", "@@identity"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    const int n = int(sql.size());
    QString first;
    QString word;
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'') {
            ++i;
            while (i < n && !(sql[i] == u'\'' && (i + 1 >= n || sql[i + 1] != u'\'')))
                i += sql[i] == u'\'' ? 2 : 1;
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case '[': case '#': case '&': case '+': case '/': case '\\': case '?': case ';': case '"': return true;
        case '*': if (first == u"delete") return true; break;
        default: break;
        }
        if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentChar(sql[j])) ++j;
            word = sql.mid(i, j - i).toLower();
            if (first.isEmpty()) {
                first = word;
                for (const char *w : {"create", "alter", "begin", "save", "commit", "rollback"})
                    if (first == QLatin1String(w)) return true;
            }
            if (words.contains(word) || (word == u"into" && first == u"select") || (word == u"join" && first == u"update")
                || (word == u"n" && j < n && sql[j] == u'\''))
                return true;
            int k = j;
            while (k < n && sql[k].isSpace()) ++k;
            if (k < n && sql[k] == u'(' && funcs.contains(word))
                return true;
            i = j;
            continue;
        }
        ++i;
    }
    return false;
}

QString rewriteCached(const QString &sql, DbEngine engine)
{
    if (!needsRewrite(sql))
        return sql;
    Cache &c = cache();
    const int k = engine == DbEngine::Postgres ? 1 : 0;
    {
        QReadLocker l(&c.lock);
        auto it = c.map[k].constFind(sql);
        if (it != c.map[k].constEnd())
            return *it;
    }
    QString out = rewrite(sql, engine);
    QWriteLocker l(&c.lock);
    if (c.map[k].size() > 50000)
        c.map[k].clear();
    c.map[k].insert(sql, out);
    return out;
}

void clearCache()
{
    QWriteLocker l(&cache().lock);
    cache().map[0].clear();
    cache().map[1].clear();
}

} // namespace DbDialect

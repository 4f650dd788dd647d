// Token-level rewriter from the system's Jet SQL / T-SQL to SQLite or PostgreSQL.
#include "platform/db/dialect/Dialect.h"
#include <QDateTime>
#include <QHash>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QSet>

namespace {

// Raw is text that expr copies out without reading it. A Raw token with an empty s holds nothing
// but the white space at the end of the input.
enum class T { Ident, Number, String, Bracket, DQuote, Date, Param, Op, LParen, RParen, Comma, Semi, Raw };

// String and DQuote keep their quotes in s, while Bracket and Date hold just what stood between
// their marks, so whoever writes those two out has to supply the delimiters.
struct Tok
{
    T t;
    QString s;
    QString ws;   // white space before the token
};
using Toks = QVector<Tok>;

// The @ counts as a letter, which makes @@identity and a parameter such as @id one Ident token.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$'; }

// Splits the text into tokens, each carrying the white space before it, so that writing the tokens
// out again keeps the spacing of the statement. Quotes, brackets and comments left open run to the
// end of the text and raise no error.
Toks tokenize(const QString &s)
{
    Toks out;
    QString ws;
    const int n = int(s.size());
    int i = 0;
    // Hands the white space gathered so far to the new token and starts afresh.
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
            // The line break itself stays for the next round, where it is collected as white
            // space.
            while (i < n && s[i] != u'\n')
                ++i;
            // A comment leaves one blank behind, so the words on both sides of it do not run
            // together.
            ws += u' ';
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            int e = int(s.indexOf(QStringLiteral("*/"), i + 2));
            i = e < 0 ? n : e + 2;
            ws += u' ';
        } else if (c == u'\'') {
            int j = i + 1;
            while (j < n) {
                if (s[j] == u'\'') {
                    // A doubled quote is part of the literal: 'it''s' is one String token.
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
            // A # opens a date only if a second # follows within 32 characters and the text
            // between has the form of a date, as in #1/31/2024#. Otherwise it becomes an operator
            // on its own and reading goes on right after it.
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
            // The e belongs to the number only when digits, or a sign and a digit, follow. So 1e5
            // is one number, while 1else is the number 1 and the word else.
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
            // These pairs must stay one token, because isComparison looks at whole operators and
            // would take the halves of <> for two.
            static const QStringList two = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                            QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("::")};
            QString op(c);
            if (i + 1 < n && two.contains(s.mid(i, 2)))
                op = s.mid(i, 2);
            push(T::Op, op);
            i += int(op.size());
        }
    }
    // White space after the last token has no token to hang on, so an empty Raw token carries it.
    // Code that looks at the last token of a statement has to pass over this one.
    if (!ws.isEmpty())
        out.append(Tok{T::Raw, QString(), ws});
    return out;
}

// Compares without regard to case and accepts bare words alone: a name written in brackets is a
// Bracket token, so [select] does not count as the keyword.
bool isId(const Tok &t, const char *word)
{
    const QLatin1String w(word);
    return t.t == T::Ident && t.s.size() == w.size() && t.s.compare(w, Qt::CaseInsensitive) == 0;
}
bool isOp(const Tok &t, const char *op) { return t.t == T::Op && t.s == QLatin1String(op); }

// Returns the index of the closing bracket, or the last index of v when none closes it, so callers
// get an end they can use as a bound.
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
    // Counting brackets passes over the clauses of subqueries: in `select (select a from b) from
    // c` the search for from finds the second one.
    int depth = 0;
    for (int i = b; i < e; ++i) {
        if (v[i].t == T::LParen) ++depth;
        else if (v[i].t == T::RParen) --depth;
        else if (depth == 0 && isId(v[i], word)) return i;
    }
    return -1;
}

// Returns half-open ranges that leave out the commas themselves. Commas inside brackets do not
// split, so f(a,b),c gives two ranges.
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
    // An empty range gives no parts, but a trailing comma gives an empty last part: `a,` yields
    // two ranges, the second with nothing in it.
    if (e > start || !parts.isEmpty())
        parts.append({start, e});
    return parts;
}

// Words that bracket puts in double quotes for PostgreSQL. They are stored in lower case, so a
// name has to be lowered before it is looked up.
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

// Removes one outer pair of equal quotes; doubled quotes inside stay doubled. Text without such a
// pair comes back as it is.
QString stripQuotes(const QString &s)
{
    if (s.size() >= 2 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front())
        return s.mid(1, s.size() - 2);
    return s;
}

// A construct the rewriter recognises but cannot give a faithful form; the statement is not run.
struct Refusal
{
    // A noun phrase, because rewrite sets it into the sentence "the statement holds ...".
    QString what;
};
// Leaves the rewriter from whatever depth it has reached; DbDialect::rewrite catches the Refusal
// and turns it into a DbError. Callers rely on it not returning and use the checked values right
// after it.
[[noreturn]] void refuse(const QString &what) { throw Refusal{what}; }

bool isName(const Tok &t) { return t.t == T::Ident || t.t == T::Bracket; }
// Lower case makes [Orders] and orders the same key when tables, aliases and qualifiers are
// compared.
QString nameKey(const Tok &t) { return t.s.toLower(); }

// Rewrites one SQL text. run cuts it into statements, statement picks a method by the leading
// words, and that method rearranges the token list; expr then turns the tokens into text,
// translating functions, operators and names. The rearranging methods leave bracketed names and
// calls as tokens, since expr still has to see them. The parameter counter makes an instance good
// for one text.
class Rewriter
{
public:
    explicit Rewriter(DbEngine e) : pg(e == DbEngine::Postgres) {}

    // Measures the nesting on the bare characters before tokenizing, then splits at Semi tokens. A
    // semicolon inside a literal or a bracketed name is no such token and does not split.
    QString run(const QString &sql)
    {
        checkDepth(sql);
        Toks all = tokenize(sql);
        QString out;
        int start = 0;
        // The loop runs one step past the last token, so a final statement without a semicolon is
        // handled by the same code.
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
    // Numbers the parameters of PostgreSQL as $1, $2 and so on. It is not reset between
    // statements, so the numbering runs through the whole text.
    int paramNo = 0;
    int depth = 0;               // of expr
    // The address of the token list that match was built for. closeOf compares it and searches
    // afresh for a different list.
    const Toks *matchOf = nullptr;
    QVector<int> match;          // closing bracket of each opening one in *matchOf

    // The arguments of a call in [b, e), split at the commas of depth 0.
    QVector<QPair<int, int>> callArgs(const Toks &v, int b, int e) const
    {
        QVector<QPair<int, int>> parts;
        int start = b;
        for (int i = b; i < e; ++i) {
            if (v[i].t == T::LParen) {
                // Jumps over a nested bracket in one step with the help of the match table, where
                // splitTop would read through it. Taking the smaller index keeps the jump inside
                // the range.
                i = std::min(closeOf(v, i), e - 1);
            } else if (v[i].t == T::Comma) {
                parts.append({start, i});
                start = i + 1;
            }
        }
        if (e > start || !parts.isEmpty())
            parts.append({start, e});
        return parts;
    }

    // Wraps finished text in a list of one token, ready to be appended; expr passes such text
    // through unchanged.
    static Toks raw(const QString &text, const QString &ws = QStringLiteral(" ")) { return {Tok{T::Raw, text, ws}}; }

    // ---- statements ----
    // The nesting of brackets outside literals, names and comments, read as tokenize does, before the
    // statement is split into tokens: a deep one is refused at the cost of one look at each character.
    static void checkDepth(const QString &s)
    {
        const qsizetype n = s.size();
        int depth = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i].unicode();
            if (c == u'\'') {
                // The last ++i in the condition runs just for a doubled quote and steps onto its
                // second half, so the loop goes on within the literal.
                for (++i; i < n; ++i)
                    if (s[i] == u'\'' && !(i + 1 < n && s[i + 1] == u'\'' && ++i))
                        break;
            } else if (c == u'"' || c == u'[') {
                i = s.indexOf(c == u'"' ? u'"' : u']', i + 1);
                // Without a closing mark the rest of the text belongs to the name, so there is
                // nothing left to count.
                if (i < 0) return;
            } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
                i = s.indexOf(u'\n', i);
                if (i < 0) return;
            } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
                i = s.indexOf(QLatin1String("*/"), i + 2);
                if (i < 0) return;
                // Steps onto the slash of the end mark; the loop's own increment then leaves the
                // comment.
                ++i;
            } else if (c == u'(') {
                if (++depth > DbDialect::kMaxNesting)
                    refuse(QStringLiteral("parentheses nested deeper than %1 levels").arg(DbDialect::kMaxNesting));
            } else if (c == u')') {
                // Surplus closing brackets are not judged here, where the count stays at zero;
                // checkNesting refuses them once the statement is in tokens.
                depth = std::max(0, depth - 1);
            } else if (c == u';') {
                // Brackets are counted per statement, as run splits the text at the semicolons.
                depth = 0;
            }
        }
    }

    // Refuses unbalanced parentheses and nesting beyond the limit before any work on the statement.
    static void checkNesting(const Toks &v)
    {
        int depth = 0;
        for (const Tok &t : v) {
            if (t.t == T::LParen && ++depth > DbDialect::kMaxNesting)
                refuse(QStringLiteral("parentheses nested deeper than %1 levels").arg(DbDialect::kMaxNesting));
            // Testing at each closing bracket catches `)(`, whose counts come out even at the end.
            if (t.t == T::RParen && --depth < 0)
                refuse(QStringLiteral("unbalanced parentheses"));
        }
        if (depth)
            refuse(QStringLiteral("unbalanced parentheses"));
    }

    // PostgreSQL reads a backslash in a like pattern as an escape, Jet and SQLite as itself: the
    // literals of a pattern (joined by + or ||, an N prefix allowed) get their backslashes doubled,
    // unless the statement names the pattern's escape itself.
    static void plainLikeBackslashes(Toks &v)
    {
        for (int i = 0; i < v.size(); ++i) {
            if (!isId(v[i], "like"))
                continue;
            // The literals are collected first and changed later, because an ESCAPE that leaves
            // them alone can stand after the last of them.
            QVector<int> literals;
            int j = i + 1;
            while (j < v.size()) {
                if (isId(v[j], "n") && j + 1 < v.size() && v[j + 1].t == T::String && v[j + 1].ws.isEmpty())
                    ++j;
                if (v[j].t == T::String)
                    literals.append(j);
                else if (!isName(v[j]))
                    break;
                ++j;
                if (j < v.size() && v[j].t == T::Op && (v[j].s == u"+" || v[j].s == u"||")) {
                    ++j;
                    continue;
                }
                break;
            }
            if (j < v.size() && isId(v[j], "escape"))
                continue;
            // On PostgreSQL 'a\b%' becomes 'a\\b%', which matches a single backslash again.
            for (int k : literals)
                v[k].s.replace(u'\\', QStringLiteral("\\\\"));
        }
    }

    // Works on its own copy of the tokens, which the methods below may replace. Some statements
    // are returned here as finished text; the others are rearranged and go through expr at the
    // end.
    QString statement(Toks v)
    {
        // Comes first because the methods below look up closing brackets and count on finding the
        // right ones.
        checkNesting(v);
        if (pg)
            plainLikeBackslashes(v);
        // Skips the empty Raw token, so a text with blanks after its last semicolon yields a
        // statement without content, which is copied out as it stands.
        int b = 0;
        while (b < v.size() && v[b].t == T::Raw && v[b].s.isEmpty())
            ++b;
        if (b >= v.size())
            return join(v);
        // This reference points into v and must not be used after a method below has replaced v;
        // lead and w are copies and stay good.
        const Tok &first = v[b];
        QString lead = first.ws;
        if (first.t == T::Ident) {
            QString w = first.s.toLower();
            bool tranWord = b + 1 < v.size() && (isId(v[b + 1], "transaction") || isId(v[b + 1], "tran"));
            // The optional name of a transaction or savepoint. SAVE TRAN p1 becomes SAVEPOINT p1,
            // and ROLLBACK TRAN p1 returns to that savepoint, while ROLLBACK TRAN without a name
            // ends the whole transaction. A bare COMMIT or ROLLBACK has no second word to match
            // and passes through expr.
            QString name = (tranWord && b + 2 < v.size() && v[b + 2].t == T::Ident) ? v[b + 2].s : QString();
            if (w == u"begin" && tranWord) return lead + QStringLiteral("BEGIN");
            if (w == u"save" && tranWord) return lead + QStringLiteral("SAVEPOINT ") + name;
            if (w == u"commit" && tranWord) return lead + QStringLiteral("COMMIT");
            if (w == u"rollback" && tranWord)
                return lead + (name.isEmpty() ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
            if (w == u"select") {
                QString cat;
                // The catalogue query must be tried before expr, which refuses the table name
                // wherever it meets it.
                if (jetCatalogue(v, b, &cat))
                    return cat;
                selectInto(v, b);
            }
            else if (w == u"update") update(v, b);
            else if (w == u"delete") deleteStmt(v, b);
            else if (w == u"create" && b + 1 < v.size() && isId(v[b + 1], "table")) createTable(v, b);
            else if (w == u"create") procedure(v, b, true);
            else if (w == u"drop") procedure(v, b, false);
            else if (w == u"alter" && b + 1 < v.size() && isId(v[b + 1], "table")) return alterTable(v, b);
        }
        return expr(v, 0, int(v.size()));
    }

    // Turns `SELECT a INTO t FROM u` into `CREATE TABLE t AS SELECT a FROM u`. The tokens of the
    // query are moved, not translated, so expr still handles its functions and its TOP.
    void selectInto(Toks &v, int b)
    {
        int into = findTop(v, b, int(v.size()), "into");
        int from = findTop(v, b, int(v.size()), "from");
        // An INTO that has no name after it, or that stands behind FROM, is not this form, and the
        // statement is left alone.
        if (into < 0 || into + 1 >= v.size() || (from >= 0 && from < into))
            return;
        // Points just past the table name; a dotted name such as dbo.t adds two tokens for each
        // further part.
        int tEnd = into + 2;
        while (tEnd + 1 < v.size() && isOp(v[tEnd], ".")) tEnd += 2;
        Toks target = v.mid(into + 1, tEnd - into - 1);
        Toks out = raw(QStringLiteral("CREATE TABLE"), v[b].ws);
        out += target;
        out += raw(QStringLiteral("AS"));
        // The white space before SELECT has gone to CREATE TABLE, so SELECT gets a single blank.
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

    // ---- UPDATE and DELETE joining tables ----
    struct Ref
    {
        Toks toks;       // as written: the table (or a subquery) and its alias
        Toks nameToks;   // the table without its alias
        // The alias as written, for the output; alias below is its lower-case form for comparing.
        Tok aliasTok{T::Raw, QString(), QString()};
        QString name;    // lower case; empty for a subquery
        QString alias;   // lower case; empty without one
        // The word by which columns refer to this table. An alias hides the table's own name, so
        // the name counts just when there is no alias.
        QString key() const { return alias.isEmpty() ? name : alias; }
    };

    // Reports a join at its first word, so a table reference ends before INNER or LEFT and does
    // not take that word for an alias.
    static bool isJoinStart(const Toks &v, int i)
    {
        if (isId(v[i], "join") || isId(v[i], "inner") || isId(v[i], "cross") || isId(v[i], "natural") || isId(v[i], "full"))
            return true;
        // `left(`, `right(` are functions
        return (isId(v[i], "left") || isId(v[i], "right")) && i + 1 < v.size()
               && (isId(v[i + 1], "join") || isId(v[i + 1], "outer"));
    }

    // Takes one table reference apart: `dbo.t AS a` gives the name t, the alias a and the name
    // tokens `dbo.t`. A subquery keeps an empty name, which the callers use to recognise it.
    static Ref makeRef(Toks toks, const char *stmt)
    {
        // The empty Raw token at the end of a statement would otherwise stand where the alias is
        // looked for.
        while (!toks.isEmpty() && toks.back().t == T::Raw && toks.back().s.isEmpty())
            toks.removeLast();
        const int n = int(toks.size());
        if (n == 0)
            refuse(QStringLiteral("%1 with an empty table reference").arg(QLatin1String(stmt)));
        Ref r;
        r.toks = toks;
        int cut = n;
        // A last word after a dot is the table itself, so dbo.t has no alias and `dbo.t a` has
        // one.
        if (n >= 2 && toks[n - 1].t == T::Ident && !isOp(toks[n - 2], ".")) {
            r.aliasTok = toks[n - 1];
            r.alias = toks[n - 1].s.toLower();
            // With AS the name ends one token earlier: of `t as a` just t remains.
            cut = n >= 3 && isId(toks[n - 2], "as") ? n - 2 : n - 1;
        }
        r.nameToks = toks.mid(0, cut);
        // For a subquery the token here is its closing bracket, which is no name.
        if (isName(toks[cut - 1]))
            r.name = nameKey(toks[cut - 1]);
        return r;
    }

    // Looks through the aliases of the whole list before it tries table names, and accepts a name
    // just from a table without an alias. Returns -1 when nothing fits.
    static int findRef(const QVector<Ref> &refs, const QString &key)
    {
        for (int i = 0; i < refs.size(); ++i)
            if (refs[i].alias == key)
                return i;
        for (int i = 0; i < refs.size(); ++i)
            if (refs[i].alias.isEmpty() && refs[i].name == key)
                return i;
        return -1;
    }

    // Tables separated by commas or inner joins in [b, e): the tables and the joins' conditions.
    // Outer joins have no faithful form in the UPDATE ... FROM of the engines and are refused.
    static void refList(const Toks &v, int b, int e, const char *stmt, QVector<Ref> &refs, QVector<Toks> &conds)
    {
        // Drop the parentheses that group joins: those with a join inside them, once the inner ones are gone.
        // A subquery (a derived table) is kept whole, its own joins included.
        Toks seg;
        {
            // One flag per token of [b, e), set for the two brackets of a group that is to go.
            QVector<bool> drop(e - b, false);
            struct Group { int at; bool join; bool sub; };
            QVector<Group> open;
            // The number of subquery brackets open at this point. While it is above zero a JOIN
            // belongs to the subquery and marks no group.
            int subs = 0;
            for (int i = b; i < e; ++i) {
                if (v[i].t == T::LParen) {
                    const bool sub = i + 1 < e && isId(v[i + 1], "select");
                    open.append({i, false, sub});
                    subs += sub;
                } else if (v[i].t == T::RParen && !open.isEmpty()) {
                    const Group g = open.takeLast();
                    subs -= g.sub;
                    if (g.join && !subs) {
                        drop[g.at - b] = drop[i - b] = true;
                        // Once the inner group is dropped its join stands directly in the outer
                        // one, which therefore has to go as well. In `((a INNER JOIN b ON a.x=b.x)
                        // INNER JOIN c ON b.y=c.y)` both pairs disappear, while the brackets
                        // around a plain condition stay.
                        if (!open.isEmpty())
                            open.last().join = true;
                    }
                } else if (isId(v[i], "join") && !open.isEmpty() && !subs) {
                    open.last().join = true;
                }
            }
            for (int i = b; i < e; ++i)
                if (!drop[i - b])
                    seg.append(v[i]);
        }
        const int n = int(seg.size());
        const QString what = QLatin1String(stmt);
        int i = 0;
        // Reads up to the next comma, join or ON at depth 0.
        auto part = [&](bool cond) {
            // The position i is shared with the loop below and is left on the token that ended the
            // part. With cond set an ON does not end it, as the ON has been read already.
            Toks t;
            int depth = 0;
            for (; i < n; ++i) {
                const Tok &k = seg[i];
                if (k.t == T::LParen) ++depth;
                else if (k.t == T::RParen) --depth;
                else if (depth == 0 && (k.t == T::Comma || isJoinStart(seg, i) || (!cond && isId(k, "on")))) break;
                t.append(k);
            }
            return t;
        };
        refs.append(makeRef(part(false), stmt));
        while (i < n) {
            if (seg[i].t == T::Comma) {
                ++i;
                refs.append(makeRef(part(false), stmt));
                continue;
            }
            bool cross = false;
            // Reads the words before JOIN. INNER and CROSS are accepted; another word, such as
            // LEFT, is refused and named in the message.
            for (; i < n && !isId(seg[i], "join"); ++i) {
                if (isId(seg[i], "cross")) cross = true;
                else if (!isId(seg[i], "inner"))
                    refuse(QStringLiteral("%1 with %2 JOIN").arg(what, seg[i].s.toUpper()));
            }
            if (i >= n)
                refuse(QStringLiteral("%1 with a join it cannot read").arg(what));
            ++i;
            refs.append(makeRef(part(false), stmt));
            // A CROSS JOIN has no condition, so the loop goes straight on to the next comma or
            // join.
            if (cross)
                continue;
            if (i >= n || !isId(seg[i], "on"))
                refuse(QStringLiteral("%1 with a join without ON").arg(what));
            ++i;
            // The conditions are gathered apart from the tables, and update joins them to the
            // WHERE clause. Inner joins allow this, since a row that fails the condition drops out
            // either way.
            conds.append(part(true));
        }
    }

    // Jet's `UPDATE t a, u b SET a.x=b.y WHERE ...` and `UPDATE t a INNER JOIN u b ON ... SET ...`, and
    // T-SQL's `UPDATE t SET x=b.y FROM t a, u b WHERE ...`, become `UPDATE t AS a SET x=b.y FROM u b
    // WHERE ...`: the updated table is the aliased one, never a second unconstrained copy of it.
    void update(Toks &v, int b)
    {
        const int n = int(v.size());
        const int set = findTop(v, b, n, "set");
        if (set < 0)
            return;
        // FROM is searched after SET, and WHERE after FROM when there is one, so the positions
        // come out in the order of the clauses.
        const int from = findTop(v, set, n, "from");
        const int where = findTop(v, from >= 0 ? from : set, n, "where");
        bool joined = false;
        for (int i = b + 1; i < set; ++i)
            if (v[i].t == T::Comma || isId(v[i], "join"))
                joined = true;
        // An UPDATE of one table without FROM already has the right form and is left to expr.
        if (!joined && from < 0)
            return;
        if (joined && from >= 0)
            refuse(QStringLiteral("UPDATE joining tables in both its UPDATE and its FROM clause"));

        // One item of SET: for a.x=b.y qual is a, col is x and rest is `=b.y`, the sign included.
        // qual is empty when the column is written without a table.
        struct Assign { QString qual; Tok col; Toks rest; };
        QVector<Assign> assigns;
        for (const auto &p : splitTop(v, set + 1, from >= 0 ? from : (where >= 0 ? where : n))) {
            const int pb = p.first, pe = p.second;
            Assign a;
            if (pe - pb >= 4 && isName(v[pb]) && isOp(v[pb + 1], ".") && isName(v[pb + 2]) && isOp(v[pb + 3], "=")) {
                a.qual = nameKey(v[pb]);
                a.col = v[pb + 2];
                // The column takes the place of the dropped qualifier and so inherits the white
                // space before it.
                a.col.ws = v[pb].ws;
                a.rest = v.mid(pb + 3, pe - pb - 3);
            } else if (pe - pb >= 2 && isName(v[pb]) && isOp(v[pb + 1], "=")) {
                a.col = v[pb];
                a.rest = v.mid(pb + 1, pe - pb - 1);
            } else {
                // Items that are not a plain assignment to a column are refused, because the
                // qualifier could not be taken off them with certainty.
                refuse(QStringLiteral("UPDATE joining tables with a SET item it cannot read"));
            }
            assigns.append(a);
        }

        QVector<Ref> refs;
        QVector<Toks> conds;
        Ref target;
        // Index in refs of the updated table, which is left out when FROM is written; -1 when FROM
        // does not mention it.
        int targetAt = -1;
        if (joined) {
            refList(v, b + 1, set, "UPDATE", refs, conds);
            QString q;
            for (const Assign &a : assigns) {
                // An UPDATE can change one table, so two different qualifiers among the items are
                // refused. Items without a qualifier do not take part.
                if (!a.qual.isEmpty() && !q.isEmpty() && a.qual != q)
                    refuse(QStringLiteral("UPDATE of the columns of several tables"));
                if (!a.qual.isEmpty())
                    q = a.qual;
            }
            // When no item names a table, the first one of the UPDATE clause is the target.
            targetAt = q.isEmpty() ? 0 : findRef(refs, q);
            if (targetAt < 0)
                refuse(QStringLiteral("UPDATE of a table that its UPDATE clause does not name"));
            target = refs[targetAt];
        } else {
            QVector<Ref> head;
            QVector<Toks> none;
            // The UPDATE clause holds a single table here, since joined is false; the list for
            // conditions is a dummy that stays empty.
            refList(v, b + 1, set, "UPDATE", head, none);
            refList(v, from + 1, where >= 0 ? where : n, "UPDATE ... FROM", refs, conds);
            target = head[0];
            if (target.alias.isEmpty()) {
                // The name of the updated table is an alias of FROM, or the table itself in FROM.
                int hits = 0;
                // Aliases go first: in `UPDATE a SET ... FROM t a` the word a stands for the table
                // t. Plain table names are compared when no alias fits.
                for (int i = 0; i < refs.size(); ++i)
                    if (refs[i].alias == target.name) { targetAt = i; ++hits; }
                if (!hits)
                    for (int i = 0; i < refs.size(); ++i)
                        if (refs[i].name == target.name) { targetAt = i; ++hits; }
                // With the same table twice in FROM it would be open which copy is the one to
                // update.
                if (hits > 1)
                    refuse(QStringLiteral("UPDATE ... FROM naming its table more than once"));
                // Takes over the reference from FROM with its alias, because the conditions use
                // that alias.
                if (targetAt >= 0)
                    target = refs[targetAt];
            }
        }
        // Both forms pass through this check. Items of the FROM form have not been compared with
        // the target before, and an item may use either the alias or the table's name.
        for (const Assign &a : assigns)
            if (!a.qual.isEmpty() && a.qual != target.key() && a.qual != target.name)
                refuse(QStringLiteral("UPDATE ... FROM assigning the columns of another table"));
        if (target.name.isEmpty())
            refuse(QStringLiteral("UPDATE of a subquery"));

        // Builds the new statement. `UPDATE t a INNER JOIN u b ON a.id=b.id SET a.x=b.y WHERE
        // b.z>0` comes out as `UPDATE t AS a SET x=b.y FROM u b WHERE (a.id=b.id) AND (b.z>0)`.
        Toks out;
        out.append(v[b]);
        Toks tn = target.nameToks;
        tn[0].ws = QStringLiteral(" ");
        out += tn;
        if (!target.alias.isEmpty()) {
            out += raw(QStringLiteral("AS"));
            Tok al = target.aliasTok;
            al.ws = QStringLiteral(" ");
            out.append(al);
        }
        out += raw(QStringLiteral("SET"));
        for (int k = 0; k < assigns.size(); ++k) {
            if (k)
                out.append(Tok{T::Comma, QStringLiteral(","), QString()});
            Tok col = assigns[k].col;
            // The first column needs a blank after SET even if none was written before it.
            if (k == 0 && col.ws.isEmpty())
                col.ws = QStringLiteral(" ");
            out.append(col);
            out += assigns[k].rest;
        }
        bool first = true;
        for (int r = 0; r < refs.size(); ++r) {
            if (r == targetAt)
                continue;
            // The word FROM is written before the first remaining table and a comma before the
            // later ones. If the target was the only table, no FROM appears.
            out += first ? raw(QStringLiteral("FROM")) : Toks{Tok{T::Comma, QStringLiteral(","), QString()}};
            first = false;
            Toks t = refs[r].toks;
            t[0].ws = QStringLiteral(" ");
            out += t;
        }
        // The statement's own WHERE goes last, after the join conditions.
        if (where >= 0)
            conds.append(v.mid(where + 1));
        for (int c = 0; c < conds.size(); ++c) {
            out += raw(c ? QStringLiteral("AND") : QStringLiteral("WHERE"));
            // A single condition is copied as it is. Several are put in brackets before they are
            // joined by AND, otherwise an OR in one of them would reach over into the next.
            if (conds.size() == 1) {
                out += conds[c];
            } else {
                Toks t = conds[c];
                if (!t.isEmpty())
                    t[0].ws.clear();
                out += raw(QStringLiteral("("));
                out += t;
                out += raw(QStringLiteral(")"), QString());
            }
        }
        v = out;
    }

    // `DELETE *` and `DELETE t.*` lose the star; a DELETE joining tables is refused.
    void deleteStmt(Toks &v, int b)
    {
        // The star has to go first: after that FROM must follow DELETE directly, and whatever
        // still stands between them is refused.
        deleteStar(v, b);
        const int n = int(v.size());
        const int from = findTop(v, b, n, "from");
        if (from < 0)
            return;
        const int where = findTop(v, from, n, "where");
        const int e = where >= 0 ? where : n;
        if (from > b + 1)
            refuse(QStringLiteral("DELETE naming a table before FROM"));
        // Looks at the tokens between FROM and WHERE, those inside brackets included. Subqueries
        // in the WHERE clause are not touched by this test.
        for (int i = from + 1; i < e; ++i)
            if (v[i].t == T::Comma || isId(v[i], "join") || isId(v[i], "from"))
                refuse(QStringLiteral("DELETE joining tables"));
    }

    // A Jet stored query without parameters is a view.
    bool procedure(Toks &v, int b, bool create)
    {
        const int n = int(v.size());
        // Other CREATE and DROP statements, such as those for an index or a view, leave here
        // unchanged and go on to expr.
        if (b + 2 >= n || !(isId(v[b + 1], "proc") || isId(v[b + 1], "procedure")))
            return false;
        int name = b + 2, nameEnd = name + 1;
        while (nameEnd + 1 < n && isOp(v[nameEnd], ".")) nameEnd += 2;
        if (!isName(v[name]))
            refuse(QStringLiteral("a stored procedure without a name"));
        if (!create) {
            // More tokens after the name, for example a comma and a second name, would need more
            // than one DROP VIEW.
            for (int i = nameEnd; i < n; ++i)
                if (!(v[i].t == T::Raw && v[i].s.isEmpty()))
                    refuse(QStringLiteral("DROP PROCEDURE of several procedures"));
            // Replaces one token and keeps its white space, so DROP PROC q becomes DROP VIEW IF
            // EXISTS q.
            v[b + 1] = Tok{T::Raw, QStringLiteral("VIEW IF EXISTS"), v[b + 1].ws};
            return true;
        }
        if (nameEnd >= n || !isId(v[nameEnd], "as"))
            refuse(QStringLiteral("a stored procedure with parameters"));
        int body = nameEnd + 1;
        if (body >= n || !isId(v[body], "select"))
            refuse(QStringLiteral("a stored procedure that is not one query"));
        // A view takes no parameters, so a ? or an @ name in the query is refused even where the
        // declaration listed none.
        for (int i = body; i < n; ++i)
            if (v[i].t == T::Param || (v[i].t == T::Ident && v[i].s.startsWith(u'@')))
                refuse(QStringLiteral("a stored procedure with parameters"));
        // CREATE PROC q AS SELECT ... becomes CREATE VIEW q AS SELECT ..., and the query itself is
        // translated later by expr.
        v[b + 1] = Tok{T::Raw, QStringLiteral("VIEW"), v[b + 1].ws};
        return true;
    }

    // Jet's list of user tables, `select [name] from MsysObjects WHERE type=1 and flags=0 [and [name]='x']`.
    bool jetCatalogue(const Toks &v, int b, QString *out) const
    {
        // Checks the query token by token at fixed places. Returns false when the fourth token is
        // not the catalogue table, and refuses when it is but the rest differs from the known
        // form.
        int n = int(v.size());
        while (n > b && v[n - 1].t == T::Raw && v[n - 1].s.isEmpty()) --n;
        // Other queries of the catalogue are refused where expr meets the name.
        if (b + 3 >= n || !isId(v[b + 3], "msysobjects"))
            return false;
        // Accepts the word bare or in brackets, so name and [name] are the same here.
        auto word = [&](int i, const char *w) { return i < n && (isId(v[i], w) || (v[i].t == T::Bracket && nameKey(v[i]) == QLatin1String(w))); };
        auto eq = [&](int i, const char *w, const char *num) {
            return word(i, w) && i + 2 < n && isOp(v[i + 1], "=") && v[i + 2].t == T::Number && v[i + 2].s == QLatin1String(num);
        };
        // The basic form has 12 tokens counted from SELECT; the test for one table name adds four
        // and makes it 16.
        bool ok = n - b >= 12 && word(b + 1, "name") && word(b + 2, "from") && word(b + 4, "where")
                  && eq(b + 5, "type", "1") && word(b + 8, "and") && eq(b + 9, "flags", "0");
        QString only;
        if (ok && n - b > 12) {
            ok = n - b == 16 && word(b + 12, "and") && word(b + 13, "name") && isOp(v[b + 14], "=") && v[b + 15].t == T::String;
            // Keeps the literal with its quotes, so it can be set into the new query as it is.
            if (ok)
                only = v[b + 15].s;
        }
        if (!ok)
            refuse(QStringLiteral("a query of the Jet catalogue MsysObjects"));
        if (pg)
            *out = QStringLiteral("SELECT table_name AS name FROM information_schema.tables WHERE table_schema = current_schema() "
                                  "AND table_type = 'BASE TABLE'")
                   + (only.isEmpty() ? QString() : QStringLiteral(" AND lower(table_name) = lower(%1)").arg(only))
                   + QStringLiteral(" ORDER BY table_name");
        else
            *out = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                   + (only.isEmpty() ? QString() : QStringLiteral(" AND name = %1 COLLATE NOCASE").arg(only))
                   + QStringLiteral(" ORDER BY name");
        *out = v[b].ws + *out;
        return true;
    }

    // The type names for both engines. For counter and the words like it just autoInc is set and
    // the names stay empty, because columnDef writes those types itself.
    struct TypeMap { QString sqlite, pg; bool autoInc = false; bool text = false; };

    // Maps the type word of a column definition, without regard to case. args holds the numbers
    // from its brackets and matters for the decimal types alone.
    TypeMap mapType(const QString &name, const QStringList &args) const
    {
        const QString n = name.toLower();
        TypeMap m;
        // Text compares without regard to case on both engines, by the NOCASE collation on SQLite
        // and by the citext type on PostgreSQL. A declared length is not carried over.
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
            // Yes/no columns become integers too, which is why expr can write true and false as 1
            // and 0.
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
            // decimal(10,2) becomes numeric(10,2) and decimal(10) becomes numeric(10); without
            // numbers it is numeric(18,0).
            m.pg = args.size() == 2 ? QStringLiteral("numeric(%1,%2)").arg(args[0], args[1])
                                    : args.size() == 1 ? QStringLiteral("numeric(%1)").arg(args[0]) : QStringLiteral("numeric(18,0)");
        } else if (n == u"datetime" || n == u"date" || n == u"time" || n == u"smalldatetime" || n == u"timestamp"
                   || n == u"datetime2") {
            m.sqlite = QStringLiteral("DATETIME"); m.pg = QStringLiteral("timestamp");
        } else if (n == u"longbinary" || n == u"image" || n == u"oleobject" || n == u"binary" || n == u"varbinary"
                   || n == u"general" || n == u"blob" || n == u"bytea") {
            m.sqlite = QStringLiteral("BLOB"); m.pg = QStringLiteral("bytea");
        } else {
            // A word that is in none of the lists is passed on under its own name.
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
        // A column without a type word is copied unchanged, with whatever follows its name.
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
            // Takes IDENTITY and its bracket, as in `int identity(1,1) not null`, out of the
            // definition and remembers it as an autoincrement column.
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
                // The serial types bring their own sequence; bigint keeps its width by becoming
                // bigserial.
                out += raw(tname.compare(QLatin1String("bigint"), Qt::CaseInsensitive) == 0 ? QStringLiteral("bigserial")
                                                                                         : QStringLiteral("serial"), tws);
            } else {
                // SQLite accepts AUTOINCREMENT only directly after INTEGER PRIMARY KEY in the
                // column itself.
                out += raw(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), tws);
                for (int k = 0; k + 1 < rest.size(); ++k) {
                    // The type text above already declares the key, so a PRIMARY KEY in the rest
                    // would declare it twice. It is removed together with a `constraint name`
                    // before it.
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
                // The closing bracket goes in first, so that the index of the opening one is still
                // right: `default now()` becomes `default (now())`.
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
        // Rewrites the definitions between the first bracket and its partner and copies what
        // stands before and after. A statement without a bracket is left alone.
        int open = -1;
        for (int i = b; i < v.size(); ++i)
            if (v[i].t == T::LParen) { open = i; break; }
        if (open < 0) return;
        int close = matchParen(v, open);
        auto parts = splitTop(v, open + 1, close);
        // The definitions are collected before they are written out, because an autoincrement
        // column decides about key constraints, wherever in the list it stands.
        QVector<Toks> defs;
        bool anyAuto = false;
        QVector<bool> isConstraint;
        for (auto &p : parts) {
            const Tok &f = v[p.first];
            // A definition that starts with one of these words is a constraint of the table, not a
            // column, and must not have its second word read as a type.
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
        // Tracks whether a definition has been written, as a skipped constraint must not leave a
        // comma behind.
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
        // The start of the statement up to the table name, translated once and repeated for each
        // added column.
        QString head = expr(v, 0, nameEnd);
        int i = nameEnd;
        // ADD CONSTRAINT and ADD PRIMARY KEY name no column and go through expr as they are.
        if (isId(v[i], "add") && !(i + 1 < v.size() && (isId(v[i + 1], "constraint") || isId(v[i + 1], "primary")))) {
            ++i;
            if (i < v.size() && isId(v[i], "column")) ++i;
            QStringList stmts;
            // SQLite adds one column per ALTER TABLE, so `ADD a int, b text` becomes two
            // statements separated by a semicolon. The caller thus may get more statements than it
            // passed in.
            for (auto &p : splitTop(v, i, int(v.size()))) {
                bool a = false;
                Toks def = columnDef(v, p.first, p.second, &a);
                if (!def.isEmpty()) def[0].ws = QStringLiteral(" ");
                stmts << head + QStringLiteral(" ADD COLUMN") + expr(def, 0, int(def.size()));
            }
            return stmts.join(QStringLiteral("; "));
        }
        if (isId(v[i], "alter") && i + 1 < v.size() && isId(v[i + 1], "column")) {
            // SELECT 1 changes nothing and still gives the caller a statement to run.
            if (!pg)
                return v[b].ws + QStringLiteral("SELECT 1");   // SQLite columns take any type
            // DROP or SET after the column name is already PostgreSQL's own form and does not
            // change the type.
            if (i + 3 < v.size() && (isId(v[i + 3], "drop") || isId(v[i + 3], "set")))
                return expr(v, 0, int(v.size()));
            bool a = false;
            Toks def = columnDef(v, i + 2, int(v.size()), &a);
            // Without a type behind the name there is nothing to convert.
            if (def.size() < 2) return expr(v, 0, int(v.size()));
            QString col = expr(def, 0, 1).trimmed();
            QString type = def[1].s;
            // USING states the conversion outright, since PostgreSQL refuses a change of type for
            // which it has no automatic cast. `c long` gives ` ALTER COLUMN c TYPE integer USING
            // c::integer`.
            return head + QStringLiteral(" ALTER COLUMN ") + col + QStringLiteral(" TYPE ") + type
                   + QStringLiteral(" USING ") + col + QStringLiteral("::") + type;
        }
        return expr(v, 0, int(v.size()));
    }

    // ---- expressions ----
    QString join(const Toks &v) const
    {
        // Writes the tokens back without translating them and restores the brackets that tokenize
        // took off.
        QString s;
        for (const Tok &t : v)
            s += t.ws + (t.t == T::Bracket ? u'[' + t.s + u']' : t.s);
        return s;
    }

    QString bracket(const QString &name) const
    {
        // SQLite reads names in square brackets itself.
        if (!pg)
            return u'[' + name + u']';
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // A plain name goes out bare, so PostgreSQL folds it to lower case just as it does where
        // the name is written without brackets. A reserved word needs quotes and is lowered by
        // hand to match that folding: [Name] gives Name and [Order] gives "order".
        if (plain.match(name).hasMatch())
            return pgReserved().contains(name.toLower()) ? u'"' + name.toLower() + u'"' : name;
        QString n = name;
        // Names with blanks or other characters are quoted and keep their case; a quote inside is
        // doubled.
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
        // Four digits in front mean year, month, day; otherwise the order is month, day, year. So
        // 1/31/2024 becomes '2024-01-31', with the word timestamp before it on PostgreSQL.
        if (d.value(0).size() == 4) { y = d.value(0).toInt(); m = d.value(1).toInt(); dd = d.value(2).toInt(); }
        else { m = d.value(0).toInt(); dd = d.value(1).toInt(); y = d.value(2).toInt(); }
        QString out = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(dd, 2, 10, QLatin1Char('0'));
        if (parts.size() > 1) {
            QStringList tm = parts[1].split(u':');
            // The literal gets a full time even when the seconds are missing: 9:05 is written as
            // 09:05:00.
            out += QStringLiteral(" %1:%2:%3").arg(tm.value(0).toInt(), 2, 10, QLatin1Char('0'))
                       .arg(tm.value(1).toInt(), 2, 10, QLatin1Char('0')).arg(tm.value(2).toInt(), 2, 10, QLatin1Char('0'));
        }
        return pg ? QStringLiteral("timestamp '") + out + u'\'' : u'\'' + out + u'\'';
    }

    // Guesses from the rewritten text whether a condition is a truth value, by looking for a
    // comparison or a logical word. Literals are cut out first, so the sign in 'a=b' does not
    // count.
    static bool looksBoolean(const QString &cond)
    {
        static const QRegularExpression strs(QStringLiteral("'(?:[^']|'')*'"));
        static const QRegularExpression cmp(QStringLiteral("(=|<|>|\\b(is|like|in|between|exists|not|and|or|true|false|kp_isnumeric)\\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
        QString c = cond;
        c.remove(strs);
        return cmp.match(c).hasMatch();
    }

    // Gives PostgreSQL the exact type that the called function is declared for. On SQLite the
    // expression stays as it is.
    QString ts(const QString &x) const { return pg ? u'(' + x + QStringLiteral(")::timestamp") : x; }
    QString tx(const QString &x) const { return pg ? u'(' + x + QStringLiteral(")::text") : x; }

    // The date unit as a quoted literal, whether it was written 'yyyy' as a string or year as a
    // bare word. A unit that canonicalDateUnit does not know is passed on as written.
    QString unitArg(const Toks &v, QPair<int, int> r) const
    {
        QString u = r.second > r.first ? stripQuotes(v[r.first].s) : QString();
        QString c = DbDialect::canonicalDateUnit(u);
        return u'\'' + (c.isEmpty() ? u : c) + u'\'';
    }

    // Mapped type of a cast/convert target.
    QString castType(const Toks &v, int b, int e) const
    {
        // Names the target type for a CAST. Unlike mapType it gives plain text for the character
        // types, with no collation and no citext, and PostgreSQL keeps a length such as
        // varchar(20).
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
        // An unlisted type is copied with its arguments.
        QString s;
        for (int k = b; k < e; ++k) s += v[k].ws + v[k].s;
        return s.trimmed();
    }

    // A call of f with the arguments r, closed at index close. Each argument is rewritten once.
    QString func(const QString &orig, const Toks &v, const QVector<QPair<int, int>> &r, const QString &parenWs, int close)
    {
        const QString f = orig.toLower();
        QStringList written, a;
        // Rewrites the arguments on demand and once. Each pass of expr over a ? uses up a number,
        // so doing it twice would give one parameter two numbers; cast and convert therefore read
        // their ranges themselves and return before this runs. written keeps the spacing for calls
        // copied through, a is trimmed for the templates.
        auto args = [&] {
            if (written.isEmpty())
                for (auto &p : r) {
                    written << expr(v, p.first, p.second);
                    a << written.back().trimmed();
                }
        };
        const int n = int(r.size());
        if (f == u"cast" && n == 1) {
            int as = -1;
            for (int k = r[0].first; k < r[0].second; ++k) {
                // Jumps over inner brackets, so in `cast(cast(x as int) as text)` the outer AS is
                // the one found.
                if (v[k].t == T::LParen) k = std::min(closeOf(v, k), r[0].second - 1);
                else if (isId(v[k], "as")) as = k;
            }
            if (as > 0)
                return QStringLiteral("cast(") + expr(v, r[0].first, as).trimmed() + QStringLiteral(" as ")
                       + castType(v, as + 1, r[0].second) + u')';
        }
        // CONVERT names the type first and the value second, the reverse of CAST.
        if (f == u"convert" && n >= 2) {
            QString type = castType(v, r[0].first, r[0].second);
            QString x = expr(v, r[1].first, r[1].second).trimmed();
            QString len;
            // Picks the length out of the type, for example the 10 of varchar(10).
            for (int k = r[0].first; k < r[0].second; ++k)
                if (v[k].t == T::Number) len = v[k].s;
            // A style with a text type means that a date is being written out. The value is turned
            // into the full date and time text, which is then cut to the length.
            if (n >= 3 && (type.contains(QLatin1String("text")) || type.contains(QLatin1String("varchar")))) {
                QString style = expr(v, r[2].first, r[2].second).trimmed();
                QString full = pg ? QStringLiteral("to_char(%1,'YYYY-MM-DD HH24:MI:SS')").arg(ts(x))
                                  : QStringLiteral("kp_datetext(%1)").arg(x);
                // These styles yield the date alone, so the text is cut to at most 10 characters:
                // 2024-01-31 08:00:00 becomes 2024-01-31. A shorter length in the type is kept.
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
        // From here on the argument texts are ready. The templates below test the number of
        // arguments where they index a directly.
        args();
        if (f == u"iif" && n == 3) {
            QString c = a[0];
            // PostgreSQL wants a truth value after WHEN, so a bare column or number is compared
            // with 0.
            if (pg && !looksBoolean(c)) c = u'(' + c + QStringLiteral(")<>0");
            return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(c, a[1], a[2]);
        }
        // With one argument isnull is a test; with two it supplies a replacement and becomes
        // coalesce.
        if (f == u"isnull" && n == 1) return QStringLiteral("(%1 IS NULL)").arg(a[0]);
        if ((f == u"isnull" || f == u"nz" || f == u"ifnull") && n == 2) return QStringLiteral("coalesce(%1,%2)").arg(a[0], a[1]);
        if (f == u"nz" && n == 1) return QStringLiteral("coalesce(%1,0)").arg(a[0]);
        if (f == u"format" && n == 2) return QStringLiteral("kp_format(%1,%2)").arg(a[0], a[1]);
        // value(0) gives an empty text for a call without arguments, where a[0] would read past
        // the list.
        if (f == u"cstr" || f == u"str") return pg ? QStringLiteral("(%1)::text").arg(a.value(0)) : QStringLiteral("cast(%1 as text)").arg(a.value(0));
        if (f == u"cdbl" || f == u"csng") return pg ? QStringLiteral("(%1)::float8").arg(a.value(0)) : QStringLiteral("cast(%1 as real)").arg(a.value(0));
        // Rounds before the conversion, because the cast of SQLite alone cuts the fraction off:
        // clng(2.7) has to give 3, not 2.
        if (f == u"clng" || f == u"cint")
            return pg ? QStringLiteral("round((%1)::numeric)::int").arg(a.value(0)) : QStringLiteral("cast(round(%1) as integer)").arg(a.value(0));
        if (f == u"ccur") return pg ? QStringLiteral("(%1)::numeric(19,4)").arg(a.value(0)) : QStringLiteral("cast(%1 as real)").arg(a.value(0));
        if (f == u"val") return QStringLiteral("kp_val(%1)").arg(tx(a.value(0)));
        // int and fix differ below zero: on PostgreSQL int(-2.5) goes through floor to -3, and
        // fix(-2.5) through trunc to -2.
        if (f == u"int") return pg ? QStringLiteral("floor(%1)").arg(a.value(0)) : QStringLiteral("kp_int(%1)").arg(a.value(0));
        if (f == u"fix") return pg ? QStringLiteral("trunc(%1)").arg(a.value(0)) : QStringLiteral("cast(%1 as integer)").arg(a.value(0));
        if (f == u"left" && n == 2) return pg ? QStringLiteral("left(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("substr(%1,1,%2)").arg(a[0], a[1]);
        if (f == u"right" && n == 2) return pg ? QStringLiteral("right(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("kp_right(%1,%2)").arg(a[0], a[1]);
        if ((f == u"mid" || f == u"substring") && n >= 2)
            return n == 2 ? QStringLiteral("substr(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("substr(%1,%2,%3)").arg(tx(a[0]), a[1], a[2]);
        if (f == u"len" || f == u"length") return QStringLiteral("length(%1)").arg(tx(a.value(0)));
        if (f == u"instr" && n == 2) return pg ? QStringLiteral("strpos(%1,%2)").arg(tx(a[0]), a[1]) : QStringLiteral("instr(%1,%2)").arg(a[0], a[1]);
        // The form with three arguments has the start position first.
        if (f == u"instr" && n == 3) return QStringLiteral("kp_instr(%1,%2,%3)").arg(a[0], tx(a[1]), a[2]);
        if (f == u"charindex" && n == 2) return pg ? QStringLiteral("strpos(%1,%2)").arg(tx(a[1]), a[0]) : QStringLiteral("instr(%1,%2)").arg(a[1], a[0]);
        // charindex takes the part sought, the text and the start, so the order is turned round:
        // charindex('a', x, 3) becomes kp_instr(3, x, 'a') on SQLite.
        if (f == u"charindex" && n == 3) return QStringLiteral("kp_instr(%1,%2,%3)").arg(a[2], tx(a[1]), a[0]);
        if (f == u"ucase" || f == u"upper") return QStringLiteral("upper(%1)").arg(a.value(0));
        if (f == u"lcase" || f == u"lower") return QStringLiteral("lower(%1)").arg(a.value(0));
        if ((f == u"trim" || f == u"ltrim" || f == u"rtrim") && n == 1) return QStringLiteral("%1(%2)").arg(f, a[0]);
        if ((f == u"now" || f == u"getdate" || f == u"sysdatetime") && n == 0)
            return pg ? QStringLiteral("localtimestamp(0)") : QStringLiteral("datetime('now','localtime')");
        if (f == u"date" && n == 0) return pg ? QStringLiteral("current_date") : QStringLiteral("date('now','localtime')");
        if (f == u"time" && n == 0) return pg ? QStringLiteral("localtime(0)") : QStringLiteral("time('now','localtime')");
        if (f == u"date" && n == 1) return pg ? QStringLiteral("(%1)::date").arg(a[0]) : QStringLiteral("date(%1)").arg(a[0]);
        // Functions that stand for one part of a date: year(d) becomes kp_datepart('yyyy', d) with
        // the canonical unit.
        static const QHash<QString, QString> parts = {
            {QStringLiteral("year"), QStringLiteral("yyyy")}, {QStringLiteral("month"), QStringLiteral("m")},
            {QStringLiteral("day"), QStringLiteral("d")}, {QStringLiteral("hour"), QStringLiteral("h")},
            {QStringLiteral("minute"), QStringLiteral("n")}, {QStringLiteral("second"), QStringLiteral("s")},
            {QStringLiteral("weekday"), QStringLiteral("w")}};
        if (n == 1 && parts.contains(f)) return QStringLiteral("kp_datepart('%1',%2)").arg(parts[f], ts(a[0]));
        // PostgreSQL has a round with a number of places for numeric alone, hence the cast.
        if (f == u"round" && n == 2 && pg) return QStringLiteral("round((%1)::numeric,%2)").arg(a[0], a[1]);
        if (f == u"round" && n == 1 && pg) return QStringLiteral("round((%1)::numeric)").arg(a[0]);
        if (f == u"sgn") return QStringLiteral("sign(%1)").arg(a.value(0));
        if (f == u"sqr") return QStringLiteral("sqrt(%1)").arg(a.value(0));
        if (f == u"newid" && n == 0) return pg ? QStringLiteral("upper(gen_random_uuid()::text)") : QStringLiteral("kp_newid()");
        if (f == u"scope_identity" && n == 0) return pg ? QStringLiteral("lastval()") : QStringLiteral("last_insert_rowid()");
        if (f == u"isnumeric" && n == 1) {
            if (!pg)
                return QStringLiteral("isnumeric(%1)").arg(a[0]);
            // a truth value; T-SQL compares its 1 or 0
            const bool compared = (r[0].first >= 2 && isComparison(v, r[0].first - 3)) || isComparison(v, close + 1);
            // The token before the call lies three places before its first argument, past the
            // bracket and the function's name. So `isnumeric(x)=1` gets the cast to int, while a
            // bare `where isnumeric(x)` keeps the truth value.
            return compared ? QStringLiteral("kp_isnumeric(%1)::int").arg(tx(a[0])) : QStringLiteral("kp_isnumeric(%1)").arg(tx(a[0]));
        }
        // Another function: its text as written, the arguments rewritten.
        QString out = orig + parenWs + u'(';
        // The token at the end of a range is the comma or the closing bracket, whose white space
        // is written in front of it.
        for (int k = 0; k < r.size(); ++k)
            out += written[k] + v[r[k].second].ws + (k + 1 < r.size() ? QStringLiteral(",") : QString());
        if (r.isEmpty() && close < v.size())
            out += v[close].ws;
        return out + u')';
    }

    // Accepts indexes outside the list and says no, so callers can ask about the neighbours of a
    // call without checking bounds.
    static bool isComparison(const Toks &v, int i)
    {
        if (i < 0 || i >= v.size() || v[i].t != T::Op)
            return false;
        const QString &s = v[i].s;
        return s == u"=" || s == u"<>" || s == u"!=" || s == u"<" || s == u">" || s == u"<=" || s == u">=";
    }

    // Index of the bracket closing the one at open: from the table of the statement being rewritten.
    int closeOf(const Toks &v, int open) const
    {
        // A lookup instead of a search keeps deeply nested statements from being scanned again at
        // each level. A list other than the one in the table falls back on matchParen.
        return &v == matchOf && open < match.size() ? match[open] : matchParen(v, open);
    }

    // Pairs the brackets in one pass with a stack. Entries of tokens that are not opening brackets
    // stay at -1.
    void buildMatch(const Toks &v)
    {
        match.fill(-1, v.size());
        QVector<int> open;
        for (int i = 0; i < v.size(); ++i) {
            if (v[i].t == T::LParen)
                open.append(i);
            else if (v[i].t == T::RParen && !open.isEmpty())
                match[open.takeLast()] = i;
        }
        for (int i : open)
            match[i] = int(v.size()) - 1;   // as matchParen
        matchOf = &v;
    }

    // Turns the tokens of [b, e) into text, translating as it goes. It calls itself for the inside
    // of brackets and, through func, for arguments; these inner calls must pass the same v,
    // because the match table was built for it.
    QString expr(const Toks &v, int b, int e)
    {
        // Lowers the count again on every way out, including the exception thrown by refuse.
        struct Depth
        {
            int &d;
            explicit Depth(int &x) : d(x) { ++d; }
            ~Depth() { --d; }
        } depthGuard(depth);
        // The outermost call builds the table, so a new token list such as a single column
        // definition gets its own.
        if (depth == 1)
            buildMatch(v);
        else if (depth > DbDialect::kMaxNesting + 1)
            refuse(QStringLiteral("expressions nested deeper than %1 levels").arg(DbDialect::kMaxNesting));
        QString out;
        // The row count of a TOP at this level, held back until the end of the range. Each bracket
        // has its own call and so its own limit.
        QString limit;
        for (int i = b; i < e; ++i) {
            const Tok &t = v[i];
            // A word after a dot is a column or table name, as in t.left, and must not be read as
            // a function or as true or false.
            const bool prevDot = i > b && isOp(v[i - 1], ".");
            switch (t.t) {
            case T::Ident: {
                // "from (" and "join (" open a derived table, "select (" a subquery column and a bracket
                // that starts with select ("in (select", "exists (select") a subquery, not a call:
                // their TOP keeps to its bracket
                if (i + 1 < e && v[i + 1].t == T::LParen && !prevDot && !isId(t, "from") && !isId(t, "join")
                    && !isId(t, "select") && !(i + 2 < e && isId(v[i + 2], "select"))) {
                    int close = closeOf(v, i + 1);
                    // Keeps a call whose bracket closes outside the range within its bounds.
                    if (close >= e) close = e - 1;
                    auto r = callArgs(v, i + 2, close);
                    if (r.size() == 1 && r[0].first == r[0].second) r.clear();
                    out += t.ws + func(t.s, v, r, v[i + 1].ws, close);
                    // The arguments have been written by func, so the loop continues behind the
                    // closing bracket.
                    i = close;
                    continue;
                }
                if (isId(t, "select")) {
                    out += t.ws + t.s;
                    int j = i + 1;
                    if (j < e && (isId(v[j], "distinct") || isId(v[j], "distinctrow") || isId(v[j], "all"))) {
                        out += v[j].ws + (isId(v[j], "distinctrow") ? QStringLiteral("DISTINCT") : v[j].s);
                        ++j;
                    }
                    if (j + 1 < e && isId(v[j], "top")) {
                        // Accepts TOP 10 and TOP (10), the latter with a single token between the
                        // brackets, which may also be a name.
                        if (v[j + 1].t == T::Number) { limit = v[j + 1].s; j += 2; }
                        else if (v[j + 1].t == T::LParen && j + 3 < e && v[j + 3].t == T::RParen) { limit = v[j + 2].s; j += 4; }
                        if (j < e && isId(v[j], "percent")) ++j;
                    }
                    // The loop's increment then lands on the first token that was not consumed.
                    i = j - 1;
                    continue;
                }
                if (isId(t, "distinctrow")) { out += t.ws + QStringLiteral("DISTINCT"); continue; }
                if (!prevDot && (isId(t, "true") || isId(t, "false"))) { out += t.ws + (isId(t, "true") ? u'1' : u'0'); continue; }
                if (isId(t, "mod")) { out += t.ws + u'%'; continue; }
                // Drops the N of N'text'; the literal itself follows as the next token.
                if (isId(t, "n") && i + 1 < e && v[i + 1].t == T::String && v[i + 1].ws.isEmpty()) continue;
                if (isId(t, "@@identity")) { out += t.ws + (pg ? QStringLiteral("lastval()") : QStringLiteral("last_insert_rowid()")); continue; }
                if (isId(t, "msysobjects")) refuse(QStringLiteral("a query of the Jet catalogue MsysObjects"));
                out += t.ws + t.s;
                continue;
            }
            case T::Bracket: out += t.ws + bracket(t.s); continue;
            case T::Date: out += t.ws + dateLiteral(t.s); continue;
            case T::Param: out += t.ws + (pg ? QStringLiteral("$%1").arg(++paramNo) : QStringLiteral("?")); continue;
            case T::Op:
                if (t.s == u"&") { out += t.ws + QStringLiteral("||"); continue; }
                // Types are not known here, so a + counts as joining text only if a literal stands
                // directly beside it: a + 'x' gets ||, a + b stays an addition.
                if (t.s == u"+" && ((i > b && v[i - 1].t == T::String) || (i + 1 < e && v[i + 1].t == T::String))) {
                    out += t.ws + QStringLiteral("||");
                    continue;
                }
                // The factor forces a division with fractions where both engines would divide
                // whole numbers: 1/2 becomes 1*1.0/2, which is 0.5.
                if (t.s == u"/") { out += t.ws + QStringLiteral("*1.0/"); continue; }
                // Whole-number division: 7\2 becomes 7/2, which is 3 for integers.
                if (t.s == u"\\") { out += t.ws + u'/'; continue; }
                out += t.ws + t.s;
                continue;
            case T::LParen: {
                int close = closeOf(v, i);
                if (close >= e) close = e - 1;
                // The nested call places a LIMIT before the bracket closes: `(select top 1 a from
                // t)` becomes `(select a from t LIMIT 1)`.
                out += t.ws + u'(' + expr(v, i + 1, close) + (close > i ? v[close].ws : QString()) + u')';
                i = close;
                continue;
            }
            default:
                out += t.ws + t.s;
            }
        }
        if (!limit.isEmpty()) {
            // LIMIT goes in front of the trailing white space, which keeps its place at the end.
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
    // Both patterns cover the whole text from start to end, so a query that differs in some detail
    // is not taken here and goes on to the Rewriter.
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
        // The pattern admits no quote in the name, so it can be set between quotes as it is.
        QString name = m.captured(1);
        // Property names other than this one are taken to ask for a table or view. SQLite has no
        // stored procedures, so there the answer is a query with the right column and no rows.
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

// Rewritten statements by text. Long statements (saves of large texts) are rewritten each time:
// they are rarely repeated and would fill the cache.
struct Cache
{
    static constexpr qsizetype kMaxText = 4096;            // characters of a cached statement
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;  // per engine
    static constexpr int kMaxEntries = 50000;
    // Guards both maps and both counters.
    QReadWriteLock lock;
    // Index 0 is for SQLite and 1 for PostgreSQL, since the same text is rewritten differently for
    // each.
    QHash<QString, QString> map[2];
    // Estimated size of each map; it must change together with the map, as the limit is checked
    // against it.
    qsizetype bytes[2] = {0, 0};
};
Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

namespace DbDialect {

// Reduces the spellings of a date unit to one, so m, mm and month all give m, while minutes are n.
// Blanks and case do not matter, and an unknown word gives an empty string.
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

// On a refusal the result is empty and err, if given, is filled; on success err is left as the
// caller passed it. The rewriter's exception does not get past this function.
QString rewrite(const QString &sql, DbEngine engine, DbError *err)
{
    QString out;
    // the SQL Server catalogue queries name sys.databases, master.dbo.sysdatabases or dbo.sysobjects
    if (sql.contains(QLatin1String("sys"), Qt::CaseInsensitive) && catalogue(sql, engine, &out))
        return out;
    try {
        // A new object for each text starts the parameter numbers at $1 again.
        Rewriter r(engine);
        return r.run(sql);
    } catch (const Refusal &refusal) {
        if (err) {
            err->clear();
            err->message = QStringLiteral("the statement holds %1, which has no faithful form on %2; it was not run")
                               .arg(refusal.what, engine == DbEngine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
            err->statement = sql;
            err->source = engine == DbEngine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
            err->codeText = QStringLiteral("statement refused by the dialect rewriter");
        }
        return QString();
    }
}

// Accepts blanks and tabs around an optional sign, digits and one point: ' -1.5 ' and '1.' pass,
// while '.', '1e5' and an empty text do not.
bool isNumericText(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto blank = [&](qsizetype k) { return text.at(k) == u' ' || text.at(k) == u'\t'; };
    while (i < n && blank(i)) ++i;
    qsizetype e = n;
    while (e > i && blank(e - 1)) --e;
    if (i < e && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
    // Counting the digits turns away texts made of just a sign or a point; a second point ends the
    // loop with false.
    int digits = 0, points = 0;
    for (; i < e; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9') ++digits;
        else if (c == u'.' && ++points == 1) continue;
        else return false;
    }
    return digits > 0;
}

// A quick look for anything the rewriter would change or refuse; most inserts and plain selects have nothing.
bool needsRewrite(const QString &sql)
{
    // Functions that expr translates; they count when a bracket follows. A function added to func
    // must be added here too, or rewriteCached will return its statements unchanged.
    static const QSet<QString> funcs = [] {
        QSet<QString> s;
        for (const char *w : {"iif", "isnull", "nz", "ifnull", "format", "cstr", "str", "cdbl", "csng", "clng", "cint", "ccur",
                              "val", "int", "fix", "left", "right", "mid", "substring", "len", "length", "instr", "charindex",
                              "ucase", "lcase", "now", "getdate", "sysdatetime", "date", "time", "year", "month", "day", "hour",
                              "minute", "second", "weekday", "round", "sgn", "sqr", "newid", "scope_identity", "cast", "convert",
                              "dateadd", "datediff", "datepart", "isnumeric"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    // Words that send a statement to the rewriter wherever they stand outside a literal.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : {"top", "distinctrow", "true", "false", "mod", "sys", "dbo", "master", "@@identity", "msysobjects"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    const int n = int(sql.size());
    // Some characters and words matter in certain statements only, so the kind of statement is
    // kept from its first word.
    enum { None, Select, Update, Delete, Other } first = None;   // the statement's first word
    QString word;
    int depth = 0;
    // In an UPDATE a comma before SET separates tables and calls for a rewrite, while one after it
    // separates assignments.
    bool set = false;
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'') {
            ++i;
            // Runs to the closing quote; a doubled quote is stepped over as two characters.
            while (i < n && !(sql[i] == u'\'' && (i + 1 >= n || sql[i + 1] != u'\''))) {
                if (sql[i] == u'\\')
                    return true;   // a like pattern's backslash reads differently on PostgreSQL
                i += sql[i] == u'\'' ? 2 : 1;
            }
            ++i;
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            // a number as tokenize reads it (a word right after its exponent is a word of its own)
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            if (i + 1 < n && (sql[i] == u'e' || sql[i] == u'E')
                && (sql[i + 1].isDigit() || ((sql[i + 1] == u'+' || sql[i + 1] == u'-') && i + 2 < n && sql[i + 2].isDigit()))) {
                i += 2;
                while (i < n && sql[i].isDigit())
                    ++i;
            }
            continue;
        }
        switch (c.unicode()) {
        // These begin or mark something that tokenize or expr treats specially, such as a
        // bracketed name, a date or a parameter. Reporting one too many costs time but does not
        // change the result.
        case '[': case '#': case '&': case '+': case '/': case '\\': case '?': case ';': case '"': return true;
        case '*': if (first == Delete) return true; break;
        case '-': if (i + 1 < n && sql[i + 1] == u'-') return true; break;   // comments go
        case ',': if ((first == Update && !set) || first == Delete) return true; break;
        // Too many or unmatched brackets are handed on, so that the rewriter can refuse them with
        // a message.
        case '(': if (++depth > DbDialect::kMaxNesting) return true; break;
        case ')': if (--depth < 0) return true; break;
        default: break;
        }
        if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentChar(sql[j])) ++j;
            // lower case into the same buffer: no allocation per word
            word.resize(j - i);
            QChar *w = word.data();
            for (int k = i; k < j; ++k) {
                const char16_t u = sql[k].unicode();
                // Plain letters are lowered by adding 32, A (65) becoming a (97); toLower is
                // called just for characters beyond ASCII.
                w[k - i] = u >= u'A' && u <= u'Z' ? QChar(char16_t(u + 32)) : u < 0x80 ? QChar(u) : sql[k].toLower();
            }
            if (first == None) {
                // Statements that begin with these words are passed on without looking further.
                for (const char *w : {"create", "alter", "drop", "begin", "save", "commit", "rollback"})
                    if (word == QLatin1String(w)) return true;
                first = word == QLatin1String("select") ? Select
                        : word == QLatin1String("update") ? Update
                        : word == QLatin1String("delete") ? Delete : Other;
            }
            if (words.contains(word) || (first == Select && word == QLatin1String("into"))
                || ((first == Update || first == Delete) && (word == QLatin1String("join") || word == QLatin1String("from")))
                || (j < n && sql[j] == u'\'' && word == QLatin1String("n")))
                return true;
            if (first == Update && word == QLatin1String("set"))
                set = true;
            int k = j;
            while (k < n && sql[k].isSpace()) ++k;
            // Needs the bracket, so `left join` is not taken for the function left; blanks between
            // the name and the bracket are allowed.
            if (k < n && sql[k] == u'(' && funcs.contains(word))
                return true;
            i = j;
            continue;
        }
        ++i;
    }
    // A bracket left open is for the rewriter to refuse.
    return depth != 0;
}

QString rewriteCached(const QString &sql, DbEngine engine, DbError *err)
{
    // A statement with nothing to change comes back as it is and takes neither a lock nor room in
    // the cache.
    if (!needsRewrite(sql))
        return sql;
    if (sql.size() > Cache::kMaxText)
        return rewrite(sql, engine, err);
    Cache &c = cache();
    const int k = engine == DbEngine::Postgres ? 1 : 0;
    {
        // The read lock ends with this block. It must be released before the write lock below is
        // taken, and no lock is held during the rewriting.
        QReadLocker l(&c.lock);
        auto it = c.map[k].constFind(sql);
        if (it != c.map[k].constEnd())
            return *it;
    }
    // A local error shows a refusal even when the caller passed no err. Refused statements are not
    // stored, so a repeated one gets its message again.
    DbError refused;
    QString out = rewrite(sql, engine, &refused);
    if (refused.isSet()) {
        if (err)
            *err = refused;
        return out;
    }
    // Two bytes per character of both texts plus 64 for the entry: 100 characters in and 120 out
    // count as 504.
    const qsizetype size = (sql.size() + out.size()) * qsizetype(sizeof(QChar)) + 64;
    QWriteLocker l(&c.lock);
    // A full cache is emptied as a whole for that engine; no order of use is kept by which single
    // entries could be dropped.
    if (c.map[k].size() >= Cache::kMaxEntries || c.bytes[k] + size > Cache::kMaxBytes) {
        c.map[k].clear();
        c.bytes[k] = 0;
    }
    // Another thread may have stored the same text between the two locks, and its size must not be
    // counted twice.
    if (!c.map[k].contains(sql)) {
        c.map[k].insert(sql, out);
        c.bytes[k] += size;
    }
    return out;
}

qsizetype cachedBytes()
{
    // Takes the lock so that both counters are read in one consistent state.
    QReadLocker l(&cache().lock);
    return cache().bytes[0] + cache().bytes[1];
}

void clearCache()
{
    // One write lock covers both engines, so no reader sees an emptied map with its former byte
    // count.
    QWriteLocker l(&cache().lock);
    for (int k = 0; k < 2; ++k) {
        cache().map[k].clear();
        cache().bytes[k] = 0;
    }
}

} // namespace DbDialect

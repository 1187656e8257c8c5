/*
 * Turns the text of a REST query string into plain structures: key/value pairs, select items,
 * filter trees, order terms and column names. parseQuery cuts up and percent-decodes the raw
 * query; the other parsers do no decoding, so they expect its output. Conditions end in
 * readOperation whether they stand alone or inside an and/or group. Groups and nested selects are
 * cut by splitItems and handled recursively, after checkNesting has looked at their depth. No
 * state is kept between calls, and text that does not parse leaves through syntaxError as a thrown
 * RestError.
 */
#include "querygrammar.h"

#include <QUrl>

namespace tolvin::devserver::grammar {

namespace {

// Closed, case-sensitive set: readOperation answers any other name with an error, so a new
// operator has to be added here before a filter can use it.
const QStringList kOperators{QStringLiteral("eq"),   QStringLiteral("neq"),   QStringLiteral("gt"),
                             QStringLiteral("gte"),  QStringLiteral("lt"),    QStringLiteral("lte"),
                             QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("is"),
                             QStringLiteral("in")};

// Does not return, so a failed check can end in this call without a return of its own. The double
// quotes are part of the message: for `filter (x)` it reads "failed to parse filter (x)", quotes
// included.
[[noreturn]] void syntaxError(const QString& what, const QString& details = {})
{
    throw RestError{400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse %1\"").arg(what), details, {}};
}

// Groups and embeds nest at most this deep: parsing recurses once per level, and each level reads
// its text again, so a deeper request would cost the single-threaded server its stack and its time.
constexpr int kMaxNesting = 16;

// Refuses text whose parentheses (outside double quotes) nest deeper than the limit; one pass.
void checkNesting(const QString& text, const QString& what)
{
    // Counts the open parentheses: 16 levels pass, the 17th throws. Those inside double quotes are
    // data and must not count, hence the flag.
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Skips the escaped character, so that `\"` inside a quoted value does not end it.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('(') && ++depth > kMaxNesting) {
            syntaxError(what, QStringLiteral("nested deeper than %1 levels").arg(kMaxNesting));
        } else if (c == QLatin1Char(')')) {
            --depth;
        }
    }
}

// Reads a list "( v1, "v,2", … )" starting at `pos` (which points at '('); leaves `pos` after ')'.
QStringList readList(const QString& text, qsizetype& pos)
{
    // Ends either by returning just after the closing parenthesis or by throwing, when the text
    // runs out or something other than a comma follows a value. Text after the list is left for
    // the caller to check.
    QStringList values;
    if (pos >= text.size() || text.at(pos) != QLatin1Char('('))
        syntaxError(QStringLiteral("filter (%1)").arg(text));
    ++pos;
    // `()` is an empty list; without this branch the loop would read it as a list of one empty
    // string.
    if (pos < text.size() && text.at(pos) == QLatin1Char(')')) {
        ++pos;
        return values;
    }
    while (true) {
        QString value;
        // A quoted value may hold commas and parentheses, and a backslash makes the next character
        // literal: `("a,b",c)` gives the two values `a,b` and `c`.
        if (pos < text.size() && text.at(pos) == QLatin1Char('"')) {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                const QChar c = text.at(pos++);
                if (c == QLatin1Char('\\') && pos < text.size()) {
                    value.append(text.at(pos++));
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    value.append(c);
                }
            }
            if (!closed)
                syntaxError(QStringLiteral("filter (%1)").arg(text));
        } else {
            // An unquoted value runs to the next comma or closing parenthesis and keeps its
            // blanks; `(a,)` yields `a` and an empty string.
            while (pos < text.size() && text.at(pos) != QLatin1Char(',') && text.at(pos) != QLatin1Char(')'))
                value.append(text.at(pos++));
        }
        values.append(value);
        if (pos >= text.size())
            syntaxError(QStringLiteral("filter (%1)").arg(text));
        // Steps past the separator in both cases: after ')' `pos` is behind the list, after ',' it
        // is at the start of the next value.
        const QChar next = text.at(pos++);
        if (next == QLatin1Char(')'))
            return values;
        if (next != QLatin1Char(','))
            syntaxError(QStringLiteral("filter (%1)").arg(text));
    }
}

// "[not.]op.operand" for a column; the operand of a top-level filter is taken verbatim.
void readOperation(FilterNode& node, const QString& text, bool verbatim)
{
    // The first dot alone separates: `eq.a.b` gives op `eq` and value `a.b`. `not.in.(1,2)` sets
    // negate, op `in` and the list 1, 2, and leaves `value` empty.
    QString rest = text;
    if (rest.startsWith(QLatin1String("not."))) {
        node.negate = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    node.op = dot < 0 ? rest : rest.left(dot);
    // The dot is required even after a known operator: a bare `eq` is an error, while `eq.`
    // compares with the empty string.
    if (!kOperators.contains(node.op) || dot < 0)
        syntaxError(QStringLiteral("filter (%1)").arg(text));
    QString operand = rest.mid(dot + 1);
    if (node.op == QLatin1String("in")) {
        qsizetype pos = 0;
        node.list = readList(operand, pos);
        // readList stops behind the closing parenthesis, so trailing text as in `in.(1,2)x` is
        // caught here.
        if (pos != operand.size())
            syntaxError(QStringLiteral("filter (%1)").arg(text));
        return;
    }
    // Inside a group, quotes shield commas and parentheses from splitItems; that done, they are
    // removed here, so `"a,b"` becomes `a,b`. The size check keeps a lone `"` from counting as
    // both opening and closing quote.
    if (!verbatim && operand.startsWith(QLatin1Char('"')) && operand.endsWith(QLatin1Char('"'))
        && operand.size() >= 2) {
        QString unquoted;
        for (qsizetype i = 1; i < operand.size() - 1; ++i) {
            if (operand.at(i) == QLatin1Char('\\') && i + 1 < operand.size() - 1)
                ++i;
            unquoted.append(operand.at(i));
        }
        operand = unquoted;
    }
    // The case of the operand does not matter for `is`: `is.NULL` is stored as `null`.
    if (node.op == QLatin1String("is")) {
        const QString lower = operand.toLower();
        if (lower != QLatin1String("null") && lower != QLatin1String("true") && lower != QLatin1String("false")
            && lower != QLatin1String("unknown"))
            syntaxError(QStringLiteral("filter (%1)").arg(text));
        operand = lower;
    }
    node.value = operand;
}

// Splits "a.eq.1,and(b.is.true,c.in.(x,"y,z")),d.like.*x*" at its top-level commas.
QStringList splitItems(const QString& text)
{
    // The text above gives three items: `a.eq.1`, `and(b.is.true,c.in.(x,"y,z"))` and
    // `d.like.*x*`. Quotes, backslashes and parentheses are copied along, because the parser of
    // the item reads them again. Empty text yields one empty item, so both callers deal with empty
    // text before calling.
    QStringList items;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current.append(c);
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current.append(text.at(++i));
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            items.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    // An open quote or parenthesis hides the commas behind it, which would silently merge several
    // items into one.
    if (quoted || depth != 0)
        syntaxError(QStringLiteral("logic tree (%1)").arg(text));
    items.append(current);
    return items;
}

// Declared ahead because groups and their items parse each other recursively.
FilterNode parseLogic(const QString& keyword, const QString& inner, bool negate, const QString& embed);

// An item is a nested group or a single condition. A leading `not.` is taken off here just in
// front of `and(` or `or(`; a condition has its own `not.` after the column, as in `a.not.eq.1`,
// and readOperation handles that one.
FilterNode parseLogicItem(const QString& item, const QString& embed)
{
    QString text = item;
    bool negate = false;
    if (text.startsWith(QLatin1String("not."))
        && (text.mid(4).startsWith(QLatin1String("and(")) || text.mid(4).startsWith(QLatin1String("or(")))) {
        negate = true;
        text = text.mid(4);
    }
    // The parenthesis is part of the match, so a column such as `order` is not taken for a group.
    // From `or(a.eq.1,b.eq.2)`, 17 characters long, mid(3, 13) leaves `a.eq.1,b.eq.2`.
    for (const QString& keyword : {QStringLiteral("and"), QStringLiteral("or")}) {
        if (text.startsWith(keyword + QLatin1Char('('))) {
            if (!text.endsWith(QLatin1Char(')')))
                syntaxError(QStringLiteral("logic tree (%1)").arg(item));
            return parseLogic(keyword, text.mid(keyword.size() + 1, text.size() - keyword.size() - 2), negate, embed);
        }
    }
    FilterNode leaf;
    leaf.embed = embed;
    // "column.op.value": the column is up to the first dot.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Refuses a missing dot and an empty column alike; the empty item left by a doubled comma ends
    // here too.
    if (dot <= 0)
        syntaxError(QStringLiteral("logic tree (%1)").arg(item));
    leaf.column = text.left(dot);
    readOperation(leaf, text.mid(dot + 1), false);
    return leaf;
}

// Passes the embed down unchanged, so nested groups and leaves name the resource they filter.
// Negation stays on the group node and is not pushed into its children.
FilterNode parseLogic(const QString& keyword, const QString& inner, bool negate, const QString& embed)
{
    FilterNode group;
    group.kind = keyword == QLatin1String("and") ? FilterNode::Kind::And : FilterNode::Kind::Or;
    group.negate = negate;
    group.embed = embed;
    if (inner.isEmpty())
        syntaxError(QStringLiteral("logic tree ()"));
    const QStringList items = splitItems(inner);
    for (const QString& item : items)
        group.children.append(parseLogicItem(item, embed));
    return group;
}

} // namespace

// Repeated keys stay separate entries, which lets one column carry several filters. The first '='
// separates, so `a=eq.x=y` gives `a` and `eq.x=y`; a part without '=' gets an empty value.
QList<std::pair<QString, QString>> parseQuery(const QByteArray& rawQuery)
{
    QList<std::pair<QString, QString>> params;
    if (rawQuery.isEmpty())
        return params;
    for (QByteArray part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        // Must happen before percent-decoding, as must the cuts at '&' and '=': `a=1%2B2+3` has to
        // give `1+2 3`, and an encoded %26 has to stay inside its value.
        part.replace('+', ' ');
        const qsizetype eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        params.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return params;
}

// Tells parseFilter to read the value as a parenthesised group instead of a single condition.
bool isLogicKey(const QString& lastSegment)
{
    return lastSegment == QLatin1String("or") || lastSegment == QLatin1String("and");
}

// Takes the key apart from its end: the last segment is the column or logic word, the rest is the
// embed path. `posts.not.or` gives a negated Or group with embed `posts`; `posts.title` gives a
// leaf on `title`.
FilterNode parseFilter(const QString& key, const QString& value)
{
    QStringList path = key.split(QLatin1Char('.'));
    bool negate = false;
    // "not.or", "embed.not.or"
    if (path.size() >= 2 && path.at(path.size() - 2) == QLatin1String("not") && isLogicKey(path.last())) {
        negate = true;
        path.removeAt(path.size() - 2);
    }
    const QString last = path.takeLast();
    const QString embed = path.join(QLatin1Char('.'));
    if (isLogicKey(last)) {
        if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
            syntaxError(QStringLiteral("logic tree (%1)").arg(value));
        // Has to run before parseLogic, which recurses without a limit of its own.
        checkNesting(value, QStringLiteral("logic tree"));
        return parseLogic(last, value.mid(1, value.size() - 2), negate, embed);
    }
    FilterNode leaf;
    leaf.embed = embed;
    leaf.column = last;
    readOperation(leaf, value, true);
    return leaf;
}

// Handles one level of the list and calls itself for the text in an embed's parentheses.
// `id,who:author!inner(name)` gives the column `id` and an embed named `author` with alias `who`,
// `inner` set and one child, `name`.
QList<SelectItem> parseSelect(const QString& rawText)
{
    checkNesting(rawText, QStringLiteral("select"));
    // Blanks outside double quotes mean nothing.
    QString text;
    bool quoted = false;
    for (const QChar c : rawText) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        text.append(c);
    }
    QList<SelectItem> items;
    // An empty list means all columns, which also covers an embed with nothing in it, such as
    // `posts()`.
    if (text.isEmpty())
        return {SelectItem{SelectItem::Kind::Star, {}, {}, false, {}}};
    const QStringList parts = splitItems(text);
    for (QString part : parts) {
        if (part.isEmpty())
            syntaxError(QStringLiteral("select (%1)").arg(rawText));
        SelectItem item;
        const qsizetype paren = part.indexOf(QLatin1Char('('));
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        // A colon marks an alias if it comes before any parenthesis and does not begin a `::`
        // cast. `a:b::text` has the alias `a`, `b::text` has none, and in `posts(x:id)` the colon
        // belongs to the child.
        if (colon > 0 && (paren < 0 || colon < paren) && part.mid(colon, 2) != QLatin1String("::")) {
            item.alias = part.left(colon);
            part = part.mid(colon + 1);
        }
        if (part == QLatin1String("*")) {
            item.kind = SelectItem::Kind::Star;
        } else if (part.contains(QLatin1Char('('))) {
            const qsizetype open = part.indexOf(QLatin1Char('('));
            if (!part.endsWith(QLatin1Char(')')))
                syntaxError(QStringLiteral("select (%1)").arg(rawText));
            item.kind = SelectItem::Kind::Embed;
            QString head = part.left(open);
            const qsizetype bang = head.indexOf(QLatin1Char('!'));
            if (bang >= 0) {
                item.inner = head.mid(bang + 1) == QLatin1String("inner");
                head = head.left(bang);
            }
            item.name = head;
            item.children = parseSelect(part.mid(open + 1, part.size() - open - 2));
        } else {
            // The cast is cut off and not kept in the item: `id::text` is read as `id`.
            const qsizetype cast = part.indexOf(QLatin1String("::"));
            item.name = cast < 0 ? part : part.left(cast);
            if (item.name.contains(QLatin1String("->")))
                syntaxError(QStringLiteral("select (%1)").arg(rawText),
                            QStringLiteral("JSON paths are not served here"));
        }
        // A star has no name by nature; for a column or an embed an empty one, as in `x:` or
        // `(id)`, is an error.
        if (item.kind != SelectItem::Kind::Star && item.name.isEmpty())
            syntaxError(QStringLiteral("select (%1)").arg(rawText));
        if (item.alias.isEmpty())
            item.alias = item.name;
        items.append(item);
    }
    return items;
}

// `age.desc.nullslast,id` gives `age` descending with nulls 1, then `id` with the defaults.
// Modifiers may come in either order, and a later one overrides an earlier one of its kind. Empty
// text gives no terms.
QList<OrderTerm> parseOrder(const QString& text)
{
    QList<OrderTerm> terms;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList bits = part.trimmed().split(QLatin1Char('.'));
        OrderTerm term;
        term.column = bits.first();
        for (qsizetype i = 1; i < bits.size(); ++i) {
            if (bits[i] == QLatin1String("asc"))
                term.descending = false;
            else if (bits[i] == QLatin1String("desc"))
                term.descending = true;
            else if (bits[i] == QLatin1String("nullsfirst"))
                term.nulls = -1;
            else if (bits[i] == QLatin1String("nullslast"))
                term.nulls = 1;
            else
                syntaxError(QStringLiteral("order (%1)").arg(text));
        }
        if (term.column.isEmpty())
            syntaxError(QStringLiteral("order (%1)").arg(text));
        terms.append(term);
    }
    return terms;
}

// Blanks around a name go before the quotes are looked at, so those inside quotes survive. Empty
// entries are skipped, and names are not checked against a table.
QStringList parseColumnList(const QString& text)
{
    QStringList columns;
    for (QString part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))
            part = part.mid(1, part.size() - 2);
        columns.append(part);
    }
    return columns;
}

} // namespace tolvin::devserver::grammar

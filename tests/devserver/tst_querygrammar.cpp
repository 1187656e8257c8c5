/*
 * Checks how query strings, filters and select lists are parsed. Filter cases come from tables:
 * the key and value of a row are parsed, the resulting tree is turned back into text by render(),
 * and that text is compared with the expected one. Refused input must end in a RestError with
 * status 400 and code PGRST100. The tests share no state, so a new case needs only a new row.
 */
#include "querygrammar.h"

#include <QTest>

using namespace tolvin::devserver;

// Renders a filter tree compactly, so that whole parses compare as one text.
static QString render(const FilterNode& node)
{
    // The mark goes in front of groups and leaves alike, so a negation that is lost or lands on
    // the wrong node changes the text.
    QString text = node.negate ? QStringLiteral("!") : QString();
    if (node.kind != FilterNode::Kind::Leaf) {
        QStringList parts;
        for (const FilterNode& child : node.children)
            parts.append(render(child));
        return text + (node.kind == FilterNode::Kind::And ? QStringLiteral("and(") : QStringLiteral("or("))
               + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // Only leaves show their embed. A group reached through an embed is therefore checked by its
    // children, each of which has to carry the embed itself.
    text += (node.embed.isEmpty() ? QString() : node.embed + QLatin1Char('.')) + node.column + QLatin1Char(' ')
            + node.op + QLatin1Char(' ');
    // An "in" leaf keeps its values in list, other operators use value. Joining with a bar keeps
    // commas inside an element visible: [a,b|x(y)] is two elements.
    if (node.op == QLatin1String("in"))
        return text + QLatin1Char('[') + node.list.join(QLatin1Char('|')) + QLatin1Char(']');
    return text + QLatin1Char('<') + node.value + QLatin1Char('>');
}

class TestQueryGrammar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryStringDecoding();
    void filters_data();
    void filters();
    void badFilters_data();
    void badFilters();
    void select();
};

void TestQueryGrammar::queryStringDecoding()
{
    // Plus signs must become spaces before percent escapes are decoded, otherwise the %2B would
    // end up as a space too: %25a+b%2Bc%25 gives %a b+c%.
    const auto params = grammar::parseQuery("name=ilike.%25a+b%2Bc%25&select=id%2Cname&flag");
    QCOMPARE(params.size(), 3);
    QCOMPARE(params[0].second, QStringLiteral("ilike.%a b+c%"));
    QCOMPARE(params[1].second, QStringLiteral("id,name"));
    // A part without an equals sign still yields an entry, with the whole part as its key.
    QCOMPARE(params[2].first, QStringLiteral("flag"));
}

void TestQueryGrammar::filters_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("parsed");

    // Quotes and parentheses have no meaning in a plain top-level value: what follows "eq." is
    // kept as it is, quotes included. Compare the quoted value inside a group below.
    QTest::newRow("top-level value is verbatim") << "title"
                                                 << R"t(eq."a,b)")t"
                                                 << R"t(title eq <"a,b)">)t";
    QTest::newRow("negated") << "archived_at"
                             << "not.is.null"
                             << "!archived_at is <null>";
    QTest::newRow("is is case-insensitive") << "is_active"
                                            << "is.TRUE"
                                            << "is_active is <true>";
    // Quotes protect commas and parentheses, and a backslash escapes only inside them: say \"hi\"
    // loses its backslashes while the unquoted back\slash keeps its own. Five elements come out.
    QTest::newRow("in list with quotes and escapes") << "slug"
                                                     << R"t(in.(plain,"a,b","x(y)","say \"hi\"",back\slash))t"
                                                     << R"t(slug in [plain|a,b|x(y)|say "hi"|back\slash])t";
    // An empty list is valid here, whereas an empty group is refused in badFilters_data().
    QTest::newRow("empty in list") << "id"
                                   << "in.()"
                                   << "id in []";
    QTest::newRow("embedded column") << "agent_conversations.user_id"
                                     << "eq.X"
                                     << "agent_conversations.user_id eq <X>";
    // Commas separate conditions only at the group's own level. The ones inside and(...) and
    // in.(...) must not split the outer group, which has two children.
    QTest::newRow("or with nested and") << "or"
                                        << "(status.eq.running,and(status.in.(done,error),seen_at.is.null))"
                                        << "or(status eq <running>,and(status in [done|error],seen_at is <null>))";
    QTest::newRow("or with ilike patterns") << "or"
                                            << "(name.ilike.%golf%,instruction.ilike.%golf%)"
                                            << "or(name ilike <%golf%>,instruction ilike <%golf%>)";
    // Within a group the quotes are syntax and are removed, and the parenthesis in "c)" does not
    // close the group.
    QTest::newRow("quoted value inside or") << "or"
                                            << R"t((title.eq."a,b",title.eq."c)"))t"
                                            << "or(title eq <a,b>,title eq <c)>)";
    // For a group the negation stands in the key, before the operator; for a leaf in a group it
    // stands between column and operator, as in a.not.eq.1.
    QTest::newRow("negated group") << "not.and"
                                   << "(a.eq.1,b.neq.2)"
                                   << "!and(a eq <1>,b neq <2>)";
    QTest::newRow("negated leaf in a group") << "or"
                                             << "(a.not.eq.1,b.is.null)"
                                             << "or(!a eq <1>,b is <null>)";
    QTest::newRow("embedded or") << "agent_conversations.or"
                                 << "(user_id.eq.X,is_shared.is.true)"
                                 << "or(agent_conversations.user_id eq <X>,agent_conversations.is_shared is <true>)";
}

void TestQueryGrammar::filters()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, parsed);
    QCOMPARE(render(grammar::parseFilter(key, value)), parsed);
}

void TestQueryGrammar::badFilters_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("unknown operator") << "a"
                                      << "approx.1";
    QTest::newRow("no operator") << "a"
                                 << "1";
    QTest::newRow("is something else") << "a"
                                       << "is.maybe";
    QTest::newRow("unclosed in list") << "a"
                                      << "in.(1,2";
    // The open quote swallows the closing parenthesis, so the list never ends either.
    QTest::newRow("unclosed quote") << "a"
                                    << R"(in.("x))";
    QTest::newRow("or without parentheses") << "or"
                                            << "a.eq.1";
    QTest::newRow("unbalanced or") << "or"
                                   << "(a.eq.1,and(b.eq.2)";
    QTest::newRow("empty or") << "or"
                              << "()";
    // Deep nesting is refused before any recursion (7,000 levels once took the server down).
    QTest::newRow("nested 7,000 deep") << "or"
                                       << "(" + QStringLiteral("or(").repeated(7000) + "a.eq.1"
                                              + QStringLiteral(")").repeated(7000) + ")";
    // The outer or counts as a level: 1 + 16 = 17, one more than allowed. select() checks that 1 +
    // 15 still parses.
    QTest::newRow("nested 17 deep") << "or"
                                    << "(" + QStringLiteral("and(").repeated(16) + "a.eq.1"
                                           + QStringLiteral(")").repeated(16) + ")";
}

void TestQueryGrammar::badFilters()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Reaching QFAIL means the input was accepted. Only RestError is caught, so another exception
    // type fails the test as well.
    try {
        grammar::parseFilter(key, value);
        QFAIL("parsed");
    } catch (const RestError& error) {
        QCOMPARE(error.status, 400);
        QCOMPARE(error.code, QStringLiteral("PGRST100"));
    }
}

void TestQueryGrammar::select()
{
    // Sixteen levels of groups or embeds parse; seventeen do not.
    QCOMPARE(grammar::parseFilter(QStringLiteral("or"), "(" + QStringLiteral("and(").repeated(15) + "a.eq.1"
                                                            + QStringLiteral(")").repeated(15) + ")")
                 .children.size(),
             1);
    const QString deepSelect = QStringLiteral("a(").repeated(17) + "id" + QStringLiteral(")").repeated(17);
    QVERIFY_THROWS_EXCEPTION(RestError, grammar::parseSelect(deepSelect));
    // Cutting two characters from the front and one from the back removes one "a(" and its ")",
    // which leaves sixteen levels.
    QCOMPARE(grammar::parseSelect(deepSelect.mid(2, deepSelect.size() - 3)).size(), 1);

    // The comma inside the parentheses belongs to the embed, so there are five items, not six.
    // Spaces around names are dropped, and the double colon in n::text must not be taken for an
    // alias, which has a single one.
    const QList<SelectItem> items = grammar::parseSelect(
        QStringLiteral("id, content ,who:user_id,n::text,agent_conversations!inner(user_id, title)"));
    QCOMPARE(items.size(), 5);
    QCOMPARE(items[1].name, QStringLiteral("content"));
    QCOMPARE(items[2].alias, QStringLiteral("who"));
    QCOMPARE(items[2].name, QStringLiteral("user_id"));
    QCOMPARE(items[3].name, QStringLiteral("n"));
    QCOMPARE(items[4].kind, SelectItem::Kind::Embed);
    QVERIFY(items[4].inner);
    QCOMPARE(items[4].name, QStringLiteral("agent_conversations"));
    QCOMPARE(items[4].children.size(), 2);
    QCOMPARE(grammar::parseSelect(QStringLiteral("*")).first().kind, SelectItem::Kind::Star);
}

QTEST_APPLESS_MAIN(TestQueryGrammar)
#include "tst_querygrammar.moc"

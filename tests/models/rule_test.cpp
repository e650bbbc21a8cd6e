/*
 * Checks that rule lines are split into typed fields and can be written back without changing
 * their meaning. Rule::parse takes a line to a Rule and rawValue takes it back; a table pins the
 * parsing, and a search over short generated lines tests that the two agree. Further tests cover
 * the order key given to a rule, its JSON form, and the spellings accepted and written for group
 * types.
 */
#include "models/rule.h"

#include <gtest/gtest.h>

using namespace marigold;

TEST(Rule, ParseTable)
{
    struct Case {
        QString line;
        RuleAction action;
        std::optional<QString> content, target, provider, subRule;
        bool src, noResolve;
    };
    const std::optional<QString> none;
    // The first part names the action and the last remaining part the target, once blank parts and
    // flags are gone. An unknown or lower-case action falls back to DOMAIN. A flag must fill a
    // whole part, so "no-resolve-group" is a target. MATCH has a single part, which serves as both
    // content and target. Commas inside paired parentheses do not split, while the unpaired one in
    // "^a(b" protects nothing.
    const Case cases[] = {
        {"", RuleAction::DOMAIN, none, "DIRECT", none, none, false, false},
        {"IP-CIDR,10.0.0.0/8,Proxy,no-resolve", RuleAction::IP_CIDR, "10.0.0.0/8", "Proxy", none, none, false, true},
        {"RULE-SET,ads,REJECT", RuleAction::RULE_SET, none, "REJECT", "ads", none, false, false},
        {"SUB-RULE,(NETWORK,tcp),sub-a", RuleAction::SUB_RULE, "(NETWORK,tcp)", none, none, "sub-a", false, false},
        {"DOMAIN-SUFFIX,src.example.com,no-resolve-group", RuleAction::DOMAIN_SUFFIX, "src.example.com",
         "no-resolve-group", none, none, false, false},
        {"domain-suffix,example.com,DIRECT", RuleAction::DOMAIN, "example.com", "DIRECT", none, none, false, false},
        {"FOO,bar,DIRECT", RuleAction::DOMAIN, "bar", "DIRECT", none, none, false, false},
        {" GEOIP , CN , DIRECT , no-resolve", RuleAction::GEOIP, "CN", "DIRECT", none, none, false, false},
        {"MATCH,Proxy", RuleAction::MATCH, "Proxy", "Proxy", none, none, false, false},
        {"GEOIP,CN,DIRECT,src,no-resolve", RuleAction::GEOIP, "CN", "DIRECT", none, none, true, true},
        {"AND,((DOMAIN,a.com),(NETWORK,UDP)),REJECT", RuleAction::AND, "((DOMAIN,a.com),(NETWORK,UDP))", "REJECT",
         none, none, false, false},
        {"DOMAIN-REGEX,^a(b,DIRECT", RuleAction::DOMAIN_REGEX, "^a(b", "DIRECT", none, none, false, false},
        {"DOMAIN,a.com,,Proxy", RuleAction::DOMAIN, "a.com", "Proxy", none, none, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const Rule r = Rule::parse(c.line, 7);
        EXPECT_EQ(r.id, 7);
        EXPECT_EQ(r.ruleAction, c.action);
        EXPECT_EQ(r.content, c.content);
        EXPECT_EQ(r.ruleTarget, c.target);
        EXPECT_EQ(r.ruleProvider, c.provider);
        EXPECT_EQ(r.subRule, c.subRule);
        EXPECT_EQ(r.src, c.src);
        EXPECT_EQ(r.noResolve, c.noResolve);
        EXPECT_FALSE(r.order.has_value());
    }
    // None of these lines has anything left beside an action once blanks and flags are removed, so
    // parsing throws. The completely empty line is different: it reads as DOMAIN with target
    // DIRECT.
    for (const QString bad : {",,,", "src,no-resolve", "DOMAIN", " src, no-resolve"})
        EXPECT_THROW((void)Rule::parse(bad, 1), ArgumentError) << bad.toStdString();
    // Without an explicit id, two parses of the same text get different ids.
    EXPECT_NE(Rule::parse("DOMAIN,a,b").id, Rule::parse("DOMAIN,a,b").id);
}

TEST(Rule, RawValueRoundTrips)
{
    // The lines are already in written form, without spaces or blank parts, so the text itself
    // must come back unchanged.
    for (const QString line : {"IP-CIDR,10.0.0.0/8,Proxy,no-resolve", "GEOIP,CN,DIRECT,src,no-resolve",
                               "RULE-SET,ads,REJECT", "SUB-RULE,(NETWORK,tcp),sub-a",
                               "OR,((DOMAIN,a.com),(DOMAIN,b.com)),Proxy", "DOMAIN-KEYWORD,google,Proxy"}) {
        EXPECT_EQ(Rule::parse(line, 1).rawValue(), line);
    }
    Rule r = Rule::parse("DOMAIN-SUFFIX,a.com,DIRECT", 1);
    r.src = r.noResolve = true;
    // The flags are set on the record but left out of the line, because DOMAIN-SUFFIX takes none;
    // GEOIP and IP-CIDR do write them.
    EXPECT_EQ(r.rawValue(), "DOMAIN-SUFFIX,a.com,DIRECT");
    // Only the empty line reads as a rule without a payload.
    r.content.reset();
    EXPECT_EQ(r.rawValue(), "");
}

TEST(Rule, AnyParsedRuleReadsBackFromItsLine)
{
    const auto roundTrip = [](const QString &line) {
        Rule first;
        try {
            first = Rule::parse(line, 1);
        } catch (const ArgumentError &) {
            // A rejected line is no failure here; only lines that parse have to read back the
            // same.
            return;
        }
        const QString written = first.rawValue();
        // Both parses use id 1, since generated ids would differ. A failed ASSERT leaves only this
        // lambda, so the long loop below has to check for failure itself.
        ASSERT_EQ(Rule::parse(written, 1), first) << line.toStdString() << " written as " << written.toStdString();
    };
    // Parentheses that pair up only once the parts between them are dropped,
    // flags on a type that takes none, blank parts, the empty line.
    for (const QString line : {"DOMAIN,a(,(,b)", "DOMAIN,(a,m(,t)", "DOMAIN,a,b,src,no-resolve", "DOMAIN,  ,x",
                               "", "DOMAIN-REGEX,^a(b,c)d),DIRECT", "AND,((DOMAIN,a),(NETWORK,UDP)),x),REJECT"})
        roundTrip(line);
    // The first parenthesis never closes, so the comma after it still splits. The second pairs
    // with the final one and keeps its comma inside the target.
    EXPECT_EQ(Rule::parse("DOMAIN,a(,(,b)", 1).ruleTarget, "(,b)");
    // A lone ")(" would pair with its own copy once written as the target too.
    EXPECT_THROW((void)Rule::parse("GEOIP,)(", 1), ArgumentError);
    EXPECT_FALSE(Rule::parse("DOMAIN,a,b,src", 1).src);

    // Every line of up to five pieces from a small alphabet.
    const QStringList pieces{"GEOIP", "a", "(", ")", ",", " ", "src"};
    QList<int> digits;
    for (int length = 1; length <= 5; ++length) {
        // The digits act as a counter in base 7, lowest place first, each one picking a piece.
        digits.fill(0, length);
        while (true) {
            QString line;
            for (int d : digits)
                line += pieces[d];
            roundTrip(line);
            if (HasFatalFailure())
                return;
            // Adds one with carry: a digit that reaches 7 returns to 0 and the next one goes up,
            // so 6,0 becomes 0,1. When the carry runs past the last digit, this length is
            // finished.
            int i = 0;
            while (i < length && ++digits[i] == pieces.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
}

TEST(Rule, AutoOrderAndJson)
{
    Rule r = Rule::parse("DOMAIN,a.com,DIRECT", 42);
    // An empty order counts as not set, so autoOrder fills it in.
    r.order = QString();
    EXPECT_EQ(r.autoOrder(std::nullopt).order, "a0");
    // The new key has to sort before the given one: "Zz" precedes "a0" because Z (0x5A) is below a
    // (0x61).
    EXPECT_EQ(r.autoOrder(QStringLiteral("a0")).order, "Zz");
    r.order = QStringLiteral("a5");
    // A rule that already has a key keeps it, whatever key is passed in.
    EXPECT_EQ(r.autoOrder(QStringLiteral("a0")), r);
    EXPECT_EQ(toJson(r).dump(), R"({"id":42,"ruleAction":"DOMAIN","content":"a.com","ruleTarget":"DIRECT",)"
                                R"("ruleProvider":null,"subRule":null,"noResolve":false,"src":false,"order":"a5"})");
}

TEST(GroupTypes, ParseAndLists)
{
    // Case and the hyphen do not matter, but an underscore is refused, as the two throwing checks
    // below show.
    for (const QString t : {"URLTest", "url-test", "urltest", "URL-TEST", "UrlTest"})
        EXPECT_EQ(parseGroupType(t), GroupType::URLTest);
    EXPECT_EQ(parseGroupType("Selector"), GroupType::Selector);
    EXPECT_EQ(parseGroupType("select"), GroupType::Selector);
    EXPECT_EQ(parseGroupType("LoadBalance"), GroupType::LoadBalance);
    EXPECT_THROW((void)parseGroupType("url_test"), ArgumentError);
    EXPECT_THROW((void)parseGroupType("load_balance"), ArgumentError);
    EXPECT_TRUE(isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(isComputedSelected(GroupType::Selector));
    EXPECT_EQ(groupTypeValueList(), (QStringList{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
    EXPECT_EQ(addedRuleActions().size(), 30);
    EXPECT_EQ(ruleActionKeyword(RuleAction::SRC_IP_CIDR), "SRC-IP-CIDR");

    ProxyGroup g;
    g.id = 3;
    g.name = "Auto";
    const Json j = toJson(g);
    EXPECT_EQ(j.size(), 22u);
    // JSON uses the spelling "select", while the value list above gives "Selector" for the same
    // type.
    EXPECT_EQ(j["type"], "select");
    int nulls = 0;
    for (const auto &v : j)
        nulls += v.is_null();
    // Unset fields are written as null instead of being dropped: 22 keys less 19 nulls leaves
    // three with values.
    EXPECT_EQ(nulls, 19);
}

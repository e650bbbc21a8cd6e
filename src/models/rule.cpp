#include "models/rule.h"

#include "common/indexing.h"
#include "common/snowflake.h"

namespace marigold {

QString ruleActionKeyword(RuleAction action)
{
    return enumName(action).replace(QLatin1Char('_'), QLatin1Char('-'));
}

bool hasParams(RuleAction action)
{
    switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::SRC_IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
        return true;
    default:
        return false;
    }
}

QList<RuleAction> addedRuleActions()
{
    QList<RuleAction> out = enumValues<RuleAction>();
    out.removeIf([](RuleAction a) {
        return a == RuleAction::MATCH || a == RuleAction::RULE_SET || a == RuleAction::SUB_RULE;
    });
    return out;
}

GroupType parseGroupType(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == u"url-test" || lower == u"urltest")
        return GroupType::URLTest;
    if (lower == u"select" || lower == u"selector")
        return GroupType::Selector;
    if (lower == u"fallback")
        return GroupType::Fallback;
    if (lower == u"load-balance" || lower == u"loadbalance")
        return GroupType::LoadBalance;
    if (lower == u"relay")
        return GroupType::Relay;
    throw ArgumentError("");
}

bool isComputedSelected(GroupType type)
{
    return type == GroupType::URLTest || type == GroupType::Fallback;
}

const QStringList &groupTypeValueList()
{
    static const QStringList names = [] {
        QStringList out;
        for (GroupType t : enumValues<GroupType>())
            out.append(enumName(t));
        return out;
    }();
    return names;
}

namespace {

const QString kSrc = QStringLiteral("src");
const QString kNoResolve = QStringLiteral("no-resolve");

// Splits at commas outside parentheses, so the condition list of AND/OR/NOT and
// SUB-RULE lines stays one part. Unbalanced parentheses (a regex payload, say)
// fall back to a plain split.
QStringList splitRuleLine(const QString &line)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return line.split(QLatin1Char(','));
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts.append(line.mid(start, i - start));
            start = i + 1;
        }
    }
    if (depth != 0)
        return line.split(QLatin1Char(','));
    parts.append(line.mid(start));
    return parts;
}

} // namespace

Rule Rule::parse(const QString &line, std::optional<qint64> id)
{
    Rule rule;
    rule.id = id ? *id : snowflake().id();
    if (line.isEmpty()) {
        rule.ruleAction = RuleAction::DOMAIN;
        rule.ruleTarget = QStringLiteral("DIRECT");
        return rule;
    }
    const QStringList raw = splitRuleLine(line);
    rule.src = raw.contains(kSrc);
    rule.noResolve = raw.contains(kNoResolve);
    QStringList positional;
    for (const QString &part : raw) {
        if (part.isEmpty())
            continue;
        const QString trimmed = part.trimmed();
        if (trimmed == kSrc || trimmed == kNoResolve)
            continue;
        positional.append(trimmed);
    }
    if (positional.size() < 2)
        throw ArgumentError(QStringLiteral("Invalid rule: ") + line);

    rule.ruleAction = RuleAction::DOMAIN;
    for (RuleAction action : enumValues<RuleAction>()) {
        if (ruleActionKeyword(action) == positional.first()) {
            rule.ruleAction = action;
            break;
        }
    }
    if (rule.ruleAction == RuleAction::SUB_RULE)
        rule.subRule = positional.last();
    else
        rule.ruleTarget = positional.last();
    if (rule.ruleAction == RuleAction::RULE_SET)
        rule.ruleProvider = positional.at(1);
    else
        rule.content = positional.at(1);
    return rule;
}

QString Rule::rawValue() const
{
    QStringList parts{ruleActionKeyword(ruleAction)};
    // A missing payload or target is left out rather than written as a word.
    const auto &payload = ruleAction == RuleAction::RULE_SET ? ruleProvider : content;
    const auto &target = ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget;
    if (payload)
        parts.append(*payload);
    if (target)
        parts.append(*target);
    if (hasParams(ruleAction)) {
        if (src)
            parts.append(kSrc);
        if (noResolve)
            parts.append(kNoResolve);
    }
    return parts.join(QLatin1Char(','));
}

Rule Rule::autoOrder(const std::optional<QString> &before) const
{
    if (order && !order->isEmpty())
        return *this;
    Rule copy = *this;
    copy.order = indexing().generateKeyBetween(std::nullopt, before);
    return copy;
}

} // namespace marigold

#include "models/rule.h"

#include "common/indexing.h"
#include "common/snowflake.h"

#include <QHash>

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

// Splits at the commas that no matched pair of parentheses encloses, so the
// condition list of AND/OR/NOT and SUB-RULE lines stays one part. A parenthesis
// without a partner (a regex payload, say) groups nothing, and `unpaired` tells
// whether the line has one.
QStringList splitRuleLine(const QString &line, bool &unpaired)
{
    unpaired = false;
    if (!line.contains(QLatin1Char('(')) && !line.contains(QLatin1Char(')')))
        return line.split(QLatin1Char(','));
    QList<bool> matched(line.size(), false);
    QList<qsizetype> open;
    bool strayCloser = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('(')) {
            open.append(i);
        } else if (line.at(i) == QLatin1Char(')')) {
            if (open.isEmpty()) {
                strayCloser = true;
                continue;
            }
            matched[open.takeLast()] = true;
            matched[i] = true;
        }
    }
    unpaired = strayCloser || !open.isEmpty();
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (matched[i])
            depth += c == QLatin1Char('(') ? 1 : -1;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts.append(line.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(line.mid(start));
    return parts;
}

Rule readRuleLine(const QString &line, qint64 id, bool &unpaired)
{
    Rule rule;
    rule.id = id;
    unpaired = false;
    if (line.isEmpty()) {
        rule.ruleAction = RuleAction::DOMAIN;
        rule.ruleTarget = QStringLiteral("DIRECT");
        return rule;
    }
    const QStringList raw = splitRuleLine(line, unpaired);
    QStringList positional;
    for (const QString &part : raw) {
        // A blank part would be written as an empty one, which reads as nothing.
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty() || trimmed == kSrc || trimmed == kNoResolve)
            continue;
        positional.append(trimmed);
    }
    if (positional.size() < 2)
        throw ArgumentError(QStringLiteral("Invalid rule: ") + line);

    static const QHash<QString, RuleAction> kByKeyword = [] {
        QHash<QString, RuleAction> out;
        for (RuleAction action : enumValues<RuleAction>()) {
            if (!out.contains(ruleActionKeyword(action)))
                out.insert(ruleActionKeyword(action), action);
        }
        return out;
    }();
    rule.ruleAction = kByKeyword.value(positional.first(), RuleAction::DOMAIN);
    // Flags on a type that takes none are never written, so they are not read either.
    if (hasParams(rule.ruleAction)) {
        rule.src = raw.contains(kSrc);
        rule.noResolve = raw.contains(kNoResolve);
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

} // namespace

Rule Rule::parse(const QString &line, std::optional<qint64> id)
{
    bool unpaired = false;
    Rule rule = readRuleLine(line, id ? *id : snowflake().id(), unpaired);
    // Parentheses pair only within a part, so written parts split as they were
    // read. Unpaired ones may pair across parts once the parts between them are
    // left out or the payload is repeated as the target: such a line would
    // change its meaning when written, and is refused.
    if (unpaired) {
        bool stable = false;
        try {
            stable = readRuleLine(rule.rawValue(), rule.id, unpaired) == rule;
        } catch (const ArgumentError &) {
        }
        if (!stable)
            throw ArgumentError(("Invalid rule: " + line).toStdString());
    }
    return rule;
}

QString Rule::rawValue() const
{
    const auto &payload = ruleAction == RuleAction::RULE_SET ? ruleProvider : content;
    const auto &target = ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget;
    // Only the empty line reads as a rule without a payload.
    if (!payload)
        return {};
    QStringList parts{ruleActionKeyword(ruleAction), *payload};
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

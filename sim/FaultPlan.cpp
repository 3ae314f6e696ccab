/*
 * Parses, serialises, merges and applies a simulator fault plan. Plans come from a JSON object or
 * from colon-separated command-line options, and each check throws Error naming the bad key or
 * text. Operation names must be accepted by commandFromName; corrupt rules may also say any. At
 * run time failureFor and corruptionFor count calls and replies per operation in private hashes.
 * Each returns the first rule whose When hits that count, so rule order decides between
 * overlapping rules.
 */
#include "FaultPlan.h"

#include "common/Errors.h"
#include "terminal/Command.h"

#include <QJsonArray>

namespace selvenor::sim {

namespace {

// The inverse of parseKind; Crc and any unlisted value give "crc".
const char* kindName(FaultPlan::CorruptKind kind) {
    switch (kind) {
    case FaultPlan::CorruptKind::Truncate:
        return "truncate";
    case FaultPlan::CorruptKind::Oversize:
        return "oversize";
    case FaultPlan::CorruptKind::Crc:
        break;
    }
    return "crc";
}

FaultPlan::CorruptKind parseKind(const QString& text) {
    if (text == QLatin1String("crc"))
        return FaultPlan::CorruptKind::Crc;
    if (text == QLatin1String("truncate"))
        return FaultPlan::CorruptKind::Truncate;
    if (text == QLatin1String("oversize"))
        return FaultPlan::CorruptKind::Oversize;
    throw Error(QStringLiteral("unknown corruption '%1' (crc, truncate or oversize)").arg(text));
}

FaultPlan::When parseWhen(const QString& text) {
    FaultPlan::When when;
    // An absent or empty when means once, the default-built When.
    if (text.isEmpty() || text == QLatin1String("once"))
        return when;
    if (text == QLatin1String("always")) {
        when.kind = FaultPlan::When::Kind::Always;
        return when;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    // Call numbers count from 1, so 0, negatives and text such as "2x" throw.
    if (!ok || n < 1)
        throw Error(QStringLiteral("'%1' is not once, always or a call number").arg(text));
    when.kind = FaultPlan::When::Kind::Nth;
    when.n = n;
    return when;
}

FaultPlan::When whenFromJson(const QJsonValue& v) {
    if (v.isUndefined())
        return {};
    // A JSON number goes through its text form. 3 becomes "3" and is read as Nth; 2.5 becomes
    // "2.5", which toInt rejects.
    if (v.isDouble())
        return parseWhen(QString::number(v.toDouble()));
    if (v.isString())
        return parseWhen(v.toString());
    throw Error(QStringLiteral("\"when\" must be \"once\", \"always\" or a call number"));
}

QJsonValue whenToJson(const FaultPlan::When& w) {
    switch (w.kind) {
    case FaultPlan::When::Kind::Always:
        return QStringLiteral("always");
    case FaultPlan::When::Kind::Nth:
        // Nth is written as a bare number, which whenFromJson reads back through its number
        // branch.
        return w.n;
    case FaultPlan::When::Kind::Once:
        break;
    }
    return QStringLiteral("once");
}

QString checkedOp(const QString& op, bool anyAllowed) {
    if (anyAllowed && op == QLatin1String("any"))
        return op;
    // A 0 from commandFromName is taken as an unknown operation.
    if (protocol::commandFromName(op) == 0)
        throw Error(QStringLiteral("unknown operation '%1'").arg(op));
    return op;
}

int intOf(const QJsonObject& o, const char* key, int fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    // Rejects strings and fractions: 2.5 differs from its integer part 2, so it throws.
    if (!v.isDouble() || v.toDouble() != double(v.toInt()))
        throw Error(QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key)));
    return v.toInt();
}

bool boolOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key reads as false; when present, only a JSON boolean is accepted.
    if (!v.isUndefined() && !v.isBool())
        throw Error(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
    return v.toBool();
}

QJsonArray arrayOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key gives an empty array, so the plan has no rules of that kind.
    if (!v.isUndefined() && !v.isArray())
        throw Error(QStringLiteral("\"%1\" must be an array").arg(QLatin1String(key)));
    return v.toArray();
}

} // namespace

bool FaultPlan::When::hits(int call) const {
    switch (kind) {
    case Kind::Always:
        return true;
    case Kind::Nth:
        return call == n;
    case Kind::Once:
        break;
    }
    // Once hits only call 1. Nth with n 3 hits the third call and none after it.
    return call == 1;
}

FaultPlan FaultPlan::fromJson(const QJsonObject& o) {
    FaultPlan plan;
    plan.refuseDisable = boolOf(o, "refuseDisable");
    plan.logBeyondUpto = boolOf(o, "logBeyondUpto");
    plan.userListIgnoresAfter = boolOf(o, "userListIgnoresAfter");
    // 0 for either number means that fault is off, as in the defaults.
    plan.dropAfterFrames = intOf(o, "dropAfterFrames", 0);
    plan.delayMs = intOf(o, "delayMs", 0);
    for (const QJsonValue& v : arrayOf(o, "fail")) {
        const QJsonObject r = v.toObject();
        FailRule rule;
        // A fail rule must name a real operation; its code defaults to 5 and its when to once.
        rule.op = checkedOp(r.value(QLatin1String("op")).toString(), false);
        rule.code = intOf(r, "code", 5);
        rule.when = whenFromJson(r.value(QLatin1String("when")));
        plan.failRules.append(rule);
    }
    for (const QJsonValue& v : arrayOf(o, "corrupt")) {
        const QJsonObject r = v.toObject();
        CorruptRule rule;
        // A corrupt rule defaults to any operation, on the first reply, with a bad CRC.
        rule.op = checkedOp(r.value(QLatin1String("op")).toString(QStringLiteral("any")), true);
        rule.when = whenFromJson(r.value(QLatin1String("when")));
        rule.kind = parseKind(r.value(QLatin1String("kind")).toString(QStringLiteral("crc")));
        plan.corruptRules.append(rule);
    }
    return plan;
}

QJsonObject FaultPlan::toJson() const {
    // Writes only what differs from the defaults, so an empty plan gives {}. fromJson reads the
    // output back to the same settings, but the call counters are not written.
    QJsonObject o;
    if (refuseDisable)
        o.insert(QStringLiteral("refuseDisable"), true);
    if (logBeyondUpto)
        o.insert(QStringLiteral("logBeyondUpto"), true);
    if (userListIgnoresAfter)
        o.insert(QStringLiteral("userListIgnoresAfter"), true);
    if (dropAfterFrames)
        o.insert(QStringLiteral("dropAfterFrames"), dropAfterFrames);
    if (delayMs)
        o.insert(QStringLiteral("delayMs"), delayMs);
    QJsonArray fails;
    for (const FailRule& r : failRules)
        fails.append(QJsonObject{{"op", r.op}, {"code", r.code}, {"when", whenToJson(r.when)}});
    if (!fails.isEmpty())
        o.insert(QStringLiteral("fail"), fails);
    QJsonArray corrupts;
    for (const CorruptRule& r : corruptRules)
        corrupts.append(QJsonObject{
            {"op", r.op}, {"when", whenToJson(r.when)}, {"kind", QLatin1String(kindName(r.kind))}});
    if (!corrupts.isEmpty())
        o.insert(QStringLiteral("corrupt"), corrupts);
    return o;
}

void FaultPlan::add(const FaultPlan& more) {
    // Flags are ORed, numbers are overwritten only when set in more, and more's rules are
    // appended. This plan's rules therefore still win where both hit the same call.
    refuseDisable = refuseDisable || more.refuseDisable;
    logBeyondUpto = logBeyondUpto || more.logBeyondUpto;
    userListIgnoresAfter = userListIgnoresAfter || more.userListIgnoresAfter;
    if (more.dropAfterFrames)
        dropAfterFrames = more.dropAfterFrames;
    if (more.delayMs)
        delayMs = more.delayMs;
    failRules += more.failRules;
    corruptRules += more.corruptRules;
}

void FaultPlan::addFailOption(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    // With no colon, value(1) is empty, so ok is false and the text throws.
    const int code = parts.value(1).toInt(&ok);
    if (parts.size() < 2 || parts.size() > 3 || !ok)
        throw Error(QStringLiteral("--fail '%1': expected OP:CODE[:once|always|N]").arg(text));
    failRules.append(FailRule{checkedOp(parts[0], false), code, parseWhen(parts.value(2))});
}

void FaultPlan::addCorruptOption(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // Only extra parts are rejected here. The op and the optional parts are checked below, so
    // "any" alone means any operation, first reply, CRC.
    if (parts.size() > 3)
        throw Error(
            QStringLiteral("--corrupt '%1': expected OP[:once|always|N[:crc|truncate|oversize]]")
                .arg(text));
    corruptRules.append(CorruptRule{checkedOp(parts[0], true), parseWhen(parts.value(1)),
                                    parseKind(parts.value(2, QStringLiteral("crc")))});
}

int FaultPlan::failureFor(const QString& op) {
    // The count rises on every call of op, whether or not a rule hits, so N means the Nth call
    // since this plan began counting.
    const int call = ++m_calls[op];
    for (const FailRule& r : failRules)
        if (r.op == op && r.when.hits(call))
            return r.code;
    return 0;
}

bool FaultPlan::corruptionFor(const QString& op, CorruptKind& kind) {
    const int reply = ++m_replies[op];
    // Every reply also counts toward the shared any counter. An any rule with when 3 hits the
    // third reply of whatever operation, while a named rule counts only its own replies.
    const int anyReply = ++m_replies[QStringLiteral("any")];
    for (const CorruptRule& r : corruptRules) {
        const bool any = r.op == QLatin1String("any");
        if ((any || r.op == op) && r.when.hits(any ? anyReply : reply)) {
            kind = r.kind;
            return true;
        }
    }
    return false;
}

} // namespace selvenor::sim

/*
 * Compiles the parts of the codec that are needed only once. The rowcodec functions here are the
 * ordinary ones that the templates call, for errors and for column definitions. The instantiations
 * after them give the other sources the code that rows.h declares extern, and the table functions
 * at the end return the TableInfo that tableOf keeps for each record.
 */
#include "database/row_codec.h"

namespace marigold {

namespace rowcodec {

void throwNullColumn(const QString &column)
{
    throw RowReadError(("Null value in the non-null column " + column).toStdString());
}

void throwWrongKind(const QString &column, const QVariant &value)
{
    throw RowReadError(("Column " + column + " holds no integer: " + value.toString()).toStdString());
}

QString sqlName(std::string_view field)
{
    QString out;
    // Leaves room for four underscores; a name with more capitals just makes the string grow.
    out.reserve(qsizetype(field.size()) + 4);
    for (const char c : field) {
        if (c >= 'A' && c <= 'Z') {
            out += QLatin1Char('_');
            out += QLatin1Char(char(c - 'A' + 'a'));
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

// A bool field noResolve with defaultZero becomes no_resolve INTEGER with the constraint DEFAULT 0
// CHECK ("no_resolve" IN (0, 1)).
ColumnInfo columnInfo(std::string_view field, bool isText, bool nullable, bool isBool, std::string_view references,
                      bool defaultZero, bool converted)
{
    const QString name = sqlName(field);
    QStringList constraint;
    if (defaultZero)
        constraint.append(QStringLiteral("DEFAULT 0"));
    if (isBool)
        constraint.append(QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(name));
    if (!references.empty())
        constraint.append(QStringLiteral("REFERENCES %1 (id) ON DELETE CASCADE").arg(toQString(references)));
    return ColumnInfo{name,
                      toQString(field),
                      isText ? QStringLiteral("TEXT") : QStringLiteral("INTEGER"),
                      nullable,
                      constraint.join(QLatin1Char(' ')),
                      defaultZero,
                      converted};
}

} // namespace rowcodec

// The empty first argument makes these instantiation definitions. Each needs its extern twin in
// rows.h, and a record declared there but left out here fails at link time.
MARIGOLD_STORED_RECORD(, Profile)
MARIGOLD_STORED_RECORD(, Script)
MARIGOLD_STORED_RECORD(, Rule)
MARIGOLD_STORED_RECORD(, ProfileRuleLink)
MARIGOLD_STORED_RECORD(, ProxyGroup)
MARIGOLD_STORED_RECORD(, Icon)

const TableInfo &profilesTable()
{
    return tableOf<Profile>();
}

const TableInfo &scriptsTable()
{
    return tableOf<Script>();
}

const TableInfo &rulesTable()
{
    return tableOf<Rule>();
}

const TableInfo &profileRuleLinksTable()
{
    return tableOf<ProfileRuleLink>();
}

const TableInfo &proxyGroupsTable()
{
    return tableOf<ProxyGroup>();
}

const TableInfo &iconRecordsTable()
{
    return tableOf<Icon>();
}

} // namespace marigold

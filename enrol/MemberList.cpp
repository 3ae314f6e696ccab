/*
 * Lists members from the personel table for the membership grid, filtered by status and by a name
 * search typed by the operator.
 */
#include "MemberList.h"

#include "EnrolContext.h"
#include "LikePattern.h"
#include "PersonnelTable.h"

#include "common/Errors.h"
#include "common/TextFunctions.h"

#include <QSqlQuery>

namespace selvenor {

MemberList::MemberList(QObject* parent)
    : QueryRowsModel(parent) {
    // Only card number, name and the two membership dates are shown; personelturu and durum are
    // selected too and stay readable through value().
    setColumns({{QStringLiteral("kartno"), QStringLiteral("KartNo")},
                {QStringLiteral("isim"), QStringLiteral("İsim")},
                {QStringLiteral("uyebaslamatarihi"), QStringLiteral("Üye.Baş.Tarihi")},
                {QStringLiteral("uyebitistarihi"), QStringLiteral("Üye.Bit.tarihi")}});
}

void MemberList::connectAndRefresh(EnrolContext& ctx, Status status, const QString& searchText) {
    // The MySQL connection is set up from the window's settings before the first query opens it.
    PersonnelTable(ctx).setUp();
    refresh(ctx, status, searchText);
}

void MemberList::refresh(EnrolContext& ctx, Status status, const QString& searchText) {
    QString statement = QStringLiteral(
        "SELECT pe.kartno, CONCAT(pe.ad, ' ', pe.soyad) AS isim, pe.uyebaslamatarihi, "
        "pe.uyebitistarihi, pe.personelturu, pe.durum FROM personel AS pe "
        "WHERE pe.personelturu = 'uye'");
    QVariantList values;
    // Values are appended in the same order as the ? markers in the statement: the status first,
    // then the name pattern.
    if (status != Status::All) {
        statement += QStringLiteral(" AND pe.durum = ?");
        values << (status == Status::Active ? QStringLiteral("Aktif") : QStringLiteral("pasif"));
    }
    const QString text = TrimText(searchText);
    if (!text.isEmpty()) {
        statement += QStringLiteral(" AND ") + beginsWithCondition(QStringLiteral("pe.ad"));
        values << beginsWithPattern(text);
    }
    statement += QStringLiteral(" ORDER BY pe.kartno");
    PersonnelTable personnel(ctx);
    try {
        QSqlQuery query = personnel.select(statement, values);
        take(query, personnel.openedConnection(), statement, values);
    } catch (const DatabaseError&) {
        close();
        throw;
    }
}

} // namespace selvenor

/*
 * Holds the rows of one SELECT in memory as a table model with a current row. open runs a
 * statement through execSql and hands the query to take. take copies every record, remembers the
 * statement and values for reopen, and makes the first row current; close empties the list.
 * currentRowChanged is emitted by each of these and by setCurrentRow, which is how bound grids
 * follow the list.
 */
#include "QueryRowsModel.h"

#include "common/DateFormats.h"
#include "common/Errors.h"
#include "data/Sql.h"

#include <QSqlQuery>

namespace selvenor {

QueryRowsModel::QueryRowsModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// Resetting the model lets attached views pick up the new column count and titles.
void QueryRowsModel::setColumns(const QList<Column>& columns) {
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

QString QueryRowsModel::columnField(int column) const {
    return column >= 0 && column < m_columns.size() ? m_columns[column].field : QString();
}

void QueryRowsModel::open(QSqlDatabase db, const QString& statement, const QVariantList& values) {
    QSqlQuery query;
    try {
        query = execSql(db, statement, values);
    } catch (...) {
        m_db = db;
        m_statement = statement;
        m_values = values;
        close();
        throw;
    }
    take(query, db, statement, values);
}

void QueryRowsModel::take(QSqlQuery& query, QSqlDatabase db, const QString& statement,
                          const QVariantList& values) {
    beginResetModel();
    m_rows.clear();
    m_db = db;
    m_statement = statement;
    m_values = values;
    // All rows are read before endResetModel, so views never see a half-filled list.
    while (query.next())
        m_rows.append(query.record());
    m_open = true;
    m_current = m_rows.isEmpty() ? -1 : 0;
    endResetModel();
    emit currentRowChanged(m_current);
}

void QueryRowsModel::close() {
    beginResetModel();
    m_rows.clear();
    m_open = false;
    m_current = -1;
    endResetModel();
    emit currentRowChanged(m_current);
}

void QueryRowsModel::reopen() {
    const int row = m_current;
    // open makes row 0 current first; the old row is restored only if the new result still has it,
    // so row 7 of a result that now has 5 rows leaves the current row at 0.
    open(m_db, m_statement, m_values);
    if (row >= 0 && row < m_rows.size())
        setCurrentRow(row);
}

void QueryRowsModel::setCurrentRow(int row) {
    // -1 is accepted and means no current row; setting the same row again emits nothing, which
    // keeps the grid and the model from signalling each other in a loop.
    if (row < -1 || row >= m_rows.size() || row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(m_current);
}

QVariant QueryRowsModel::value(int row, const QString& field) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows[row].value(field);
}

QVariant QueryRowsModel::currentValue(const QString& field) const {
    if (!m_open)
        throw DatabaseError(QStringLiteral("Liste açık değil"));
    if (m_current < 0)
        throw DatabaseError(QStringLiteral("Listede seçili kayıt yok"));
    return value(m_current, field);
}

void QueryRowsModel::setStoredValue(int row, const QString& field, const QVariant& value) {
    m_rows[row].setValue(field, value);
    for (int c = 0; c < m_columns.size(); ++c) {
        // Field names match without regard to case, and only the shown columns of that field are
        // repainted.
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            emit dataChanged(index(row, c), index(row, c));
    }
}

int QueryRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueryRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // EditRole gives the raw value; only DisplayRole goes through DisplayText.
    const QVariant v = value(index.row(), m_columns[index.column()].field);
    // Dates show in the process's short format, not in the locale's own.
    return role == Qt::DisplayRole ? QVariant(DisplayText(v)) : v;
}

QVariant QueryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_columns[section].title;
}

} // namespace selvenor

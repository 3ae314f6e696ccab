/*
 * Sends stored enrolment items to the terminal, either every row or one user's rows. Both entry
 * points hand send a walk over the store. For each row, send loads the row into the context's item
 * with ReadEnrollRecord, swaps in a new password where one is set and calls SetEnrollData. On
 * failure it asks whether to retry, skip or stop. Each row's outcome is shown in the status, the
 * counter and the memo.
 */
#include "EnrollSender.h"

#include "EnrolContext.h"
#include "EnrolView.h"
#include "EnrollRecordIO.h"
#include "EnrollStore.h"

#include "common/EventPump.h"
#include "common/TextFunctions.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

namespace selvenor {

namespace {

// The store's backup number for a password item.
constexpr int kPasswordBackup = 15;

} // namespace

EnrollSender::EnrollSender(EnrolContext& ctx)
    : m_ctx(ctx) {}

QString EnrollSender::failureStatus(int code) {
    return QStringLiteral("SetAllEnrollData Error : ") + ResultCodeText(code);
}

SendResult EnrollSender::sendAll(EnrollStore& store) {
    return send([&](const EnrollStore::Visitor& visit) { store.forEachRow(visit); });
}

SendResult EnrollSender::sendUser(EnrollStore& store, qint32 enrollNumber) {
    return send(
        [&](const EnrollStore::Visitor& visit) { store.forEachRowOfUser(enrollNumber, visit); });
}

template <typename Walk> SendResult EnrollSender::send(Walk walk) {
    using B = OperatorInterface::Button;
    SendResult result;
    QString lastError;
    EventPump pump(m_ctx.ui);
    walk([&](const EnrollRow& row, int position) {
        ++result.rows;
        for (;;) {
            // The row is reloaded on every attempt, so a retry sends it as stored, with the
            // password replaced again.
            ReadEnrollRecord(m_ctx, row);
            if (m_newPassword && row.fingerNumber == kPasswordBackup)
                m_ctx.item.password = *m_newPassword;
            // Reset on every attempt. After the walk it tells whether the last row failed, and
            // only then is the failure status set.
            result.lastFailed = false;
            if (m_ctx.clock.SetEnrollData(m_ctx.machine, row.enrollNumber, row.eMachineNumber,
                                          row.fingerNumber, row.privilege,
                                          m_ctx.item.templateBuffer, m_ctx.item.password)) {
                ++result.sent;
                break;
            }
            result.lastFailed = true;
            result.lastErrorCode = m_ctx.lastErrorCode();
            lastError = ResultCodeText(result.lastErrorCode);
            const B answer =
                m_ctx.askAfterFailure(QStringLiteral("SetEnrollData"), result.lastErrorCode);
            if (answer == B::Yes)
                continue;
            if (answer == B::Cancel) {
                result.cancelled = true;
                // The visitor returns false on Cancel and true after every other row.
                return false;
            }
            // No: the row is counted as failed and the walk goes on to the next row.
            ++result.failed;
            break;
        }
        // The zeros are literal text, not padding: machine 1 and user 1234 show as EMachine = 001,
        // ID = 001234.
        m_ctx.view.setStatus(QString::asprintf("EMachine = 00%d, ID = 00%d, FpNo = %d, Count = %d",
                                               row.eMachineNumber, row.enrollNumber,
                                               row.fingerNumber, position));
        m_ctx.view.setLabel2(QString::number(position));
        // A row the terminal did not take is listed as such, never as sent.
        const QString number = ZeroPad(row.enrollNumber, 5);
        m_ctx.view.appendMemoLine(
            result.lastFailed ? QStringLiteral("%1 gönderilemedi (%2)").arg(number, lastError)
                              : number);
        pump.maybeRun();
        return true;
    });
    if (result.lastFailed)
        m_ctx.view.setStatus(failureStatus(result.lastErrorCode));
    return result;
}

} // namespace selvenor

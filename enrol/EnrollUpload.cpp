/*
 * Erases the selected terminal and writes the rows of the enrol store back onto it, after the
 * operator agrees; with withoutLeft, the rows of people marked as left are deleted from the store
 * first. uploadEnrollData asks its questions through confirm and may prune the store. It then
 * disables the terminal, clears it and hands the store to EnrollSender. When the send is
 * cancelled, the status is replaced with stoppedStatus. The returned UploadResult records how far
 * the run got: confirmed, started, cleared and the sender's counts.
 */
#include "EnrollUpload.h"

#include "EnrolContext.h"
#include "EnrolView.h"
#include "EnrollStore.h"
#include "EnrollStoreState.h"
#include "PersonnelTable.h"

#include "common/ScopeGuard.h"
#include "data/Sql.h"
#include "terminal/TFP_CLOCK.h"

namespace selvenor {

namespace {

// Only an explicit Yes counts; any other answer the message box returns is taken as No.
bool askYesNo(OperatorInterface& ui, const QString& text, OperatorInterface::Icon icon) {
    using B = OperatorInterface::Button;
    return ui.messageBox(text, QStringLiteral("UYARI"), icon,
                         static_cast<int>(B::Yes) | static_cast<int>(B::No)) == B::Yes;
}

// Erasing the terminal to write a store that lacks entries loses those entries for good.
bool confirmIncompleteStore(EnrolContext& ctx, const QString& reason, int rows) {
    return askYesNo(ctx.ui,
                    QStringLiteral("Parmakizi datası eksik: %1.\nTerminaldeki tüm kayıtlar "
                                   "silinip yalnız eldeki %2 kayıt yüklenecek. Yine de "
                                   "yüklensin mi...?")
                        .arg(reason)
                        .arg(rows),
                    OperatorInterface::Icon::Warning);
}

// Both questions: the upload itself, and an incomplete store.
bool confirm(EnrolContext& ctx, EnrollStore& store, UploadResult& result) {
    if (!confirmEnrollUpload(ctx.ui))
        return false;
    // The incompleteness question comes only after the first question is answered Yes, and
    // storeIncomplete is recorded even when the operator then refuses.
    const std::optional<QString> reason = EnrollStoreState(ctx.dataStore()).incompleteReason();
    result.storeIncomplete = reason.has_value();
    return !reason || confirmIncompleteStore(ctx, *reason, store.count());
}

// Removes from the store every row of the people who left; all of them or none.
int removeLeftPeople(EnrolContext& ctx, EnrollStore& store) {
    ctx.view.clearMemo();
    // The personnel connection is set up, read once and closed before the store is touched.
    PersonnelTable personnel(ctx);
    personnel.setUp();
    const QList<qint32> left = personnel.leftEnrollNumbers();
    personnel.close();
    // The return counts store rows, not people: 120 rows before and three left people with two
    // rows each leave 114, so 6 is returned.
    const int before = store.count();
    // All deletions run in one transaction, so a failure part way leaves the store as it was.
    inTransaction(store.database(), [&] {
        for (qint32 enrollNumber : left)
            store.deleteUser(enrollNumber);
    });
    return before - store.count();
}

// An upload ended before the last row: what the terminal now holds, which is only what this
// run sent when it was erased first.
QString stoppedStatus(const UploadResult& r, int rows) {
    const QString failure =
        r.send.lastFailed ? EnrollSender::failureStatus(r.send.lastErrorCode) + QLatin1Char('\n')
                          : QString();
    // cleared decides the wording: after a successful ClearKeeperData the terminal holds only the
    // r.send.sent rows of this run.
    if (r.cleared)
        return failure + QStringLiteral("Yükleme durdu. Terminal önce silindi; şimdi yalnız bu "
                                        "yüklemenin %1 kaydını tutuyor (depoda %2 kayıt var).")
                             .arg(r.send.sent)
                             .arg(rows);
    return failure + QStringLiteral("Yükleme durdu. Terminal silinemedi; bu yüklemeden %1 kayıt "
                                    "gönderildi (depoda %2 kayıt var).")
                         .arg(r.send.sent)
                         .arg(rows);
}

} // namespace

bool confirmEnrollUpload(OperatorInterface& ui) {
    return askYesNo(ui, QStringLiteral("Seçili terminale parmakizi datası yüklensin mi...?"),
                    OperatorInterface::Icon::Question);
}

UploadResult uploadEnrollData(EnrolContext& ctx, bool withoutLeft) {
    UploadResult result;
    EnrollStore store(ctx.dataStore());
    if (!confirm(ctx, store, result))
        return result;
    result.confirmed = true;
    if (withoutLeft)
        result.leftRemoved = removeLeftPeople(ctx, store);

    ctx.view.setStatus(QStringLiteral("Working..."));
    ctx.ui.letPendingEventsRun();
    // The terminal is disabled before anything is written; if that fails, nothing is cleared or
    // sent and started stays false.
    if (!ctx.clock.SetTerminalEnabled(ctx.machine, false)) {
        ctx.view.setStatus(QStringLiteral("No Device"));
        return result;
    }
    result.started = true;
    ctx.view.setButtonEnabled(false);
    BusyCursor busy(ctx.ui);
    // Runs on every way out of this function, thrown exceptions included, so the pressed button
    // and the terminal are enabled again.
    ScopeGuard closing([&] {
        ctx.view.setButtonEnabled(true);
        ctx.clock.SetTerminalEnabled(ctx.machine, true);
    });
    // A failed clear does not stop the send; the status then shows the clock's last error name,
    // and the rows are written over what the terminal still holds.
    result.cleared = ctx.clock.ClearKeeperData(ctx.machine);
    ctx.view.setStatus(result.cleared ? QStringLiteral("ClearKeeperData OK") : ctx.lastErrorName());
    // Taken before sending, so the stopped status can set what was sent against the size of the
    // store.
    const int rows = store.count();
    result.send = EnrollSender(ctx).sendAll(store);
    // Only a Cancel rewrites the status; a pass that ran to the end keeps whatever the sender left
    // there.
    if (result.send.cancelled)
        ctx.view.setStatus(stoppedStatus(result, rows));
    return result;
}

} // namespace selvenor

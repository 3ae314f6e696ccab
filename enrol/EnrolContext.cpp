/*
 * Gives the enrolment commands their shared helpers: the two store connections from the data
 * module, the terminal's last error code and its name, and the questions asked when one item of a
 * loop fails. askAfterFailure chooses between asking once for a lost link and calling askContinue
 * for any other failure.
 */
#include "EnrolContext.h"

#include "data/TfrmDM.h"
#include "terminal/ResultCode.h"
#include "terminal/TFP_CLOCK.h"

namespace selvenor {

EnrolContext::EnrolContext(TfrmDM& dm, TFP_CLOCK& clock, int machine, EnrollItem& item,
                           OperatorInterface& ui, EnrolView& view, MySqlSettings mySql)
    : dm(dm)
    , clock(clock)
    , machine(machine)
    , item(item)
    , ui(ui)
    , view(view)
    , mySql(std::move(mySql)) {}

QSqlDatabase EnrolContext::dataStore() const {
    return dm.ADOConnection1();
}

QSqlDatabase EnrolContext::logStore() const {
    return dm.ADOConnection2();
}

int EnrolContext::lastErrorCode() const {
    // Starts at -1 and then holds whatever GetLastErrorCode writes into it.
    int code = -1;
    clock.GetLastErrorCode(code);
    return code;
}

QString EnrolContext::lastErrorName() const {
    return ResultCodeText(lastErrorCode());
}

OperatorInterface::Button EnrolContext::askContinue(const QString& caption,
                                                    const QString& errorName) const {
    using B = OperatorInterface::Button;
    return ui.messageBox(
        errorName + QStringLiteral(": Continue ?"), caption, OperatorInterface::Icon::Question,
        static_cast<int>(B::Yes) | static_cast<int>(B::No) | static_cast<int>(B::Cancel));
}

bool EnrolContext::linkLost(int code) {
    switch (code) {
    case ERR_COMPORT_ERROR:
    case ERR_WRITE_FAIL:
    case ERR_READ_FAIL:
    case ERR_NOT_OPEN:
    case ERR_BAD_REPLY:
        return true;
    default:
        return false;
    }
}

OperatorInterface::Button EnrolContext::askAfterFailure(const QString& caption, int code) const {
    using B = OperatorInterface::Button;
    const QString name = ResultCodeText(code);
    if (!linkLost(code))
        return askContinue(caption, name);
    // The items that follow would fail the same way: one question for all of them.
    const B answer = ui.messageBox(
        name + QStringLiteral(": Terminal artık cevap vermiyor.\nEvet: yeniden dene, İptal: dur."),
        caption, OperatorInterface::Icon::Warning,
        static_cast<int>(B::Yes) | static_cast<int>(B::Cancel));
    // Any answer other than Yes, such as closing the box, becomes Cancel, so the loop stops unless
    // the operator asks for a retry.
    return answer == B::Yes ? B::Yes : B::Cancel;
}

} // namespace selvenor

/*
 * Runs the whole program in a test folder. It prepares the stores, reads and writes Settings.ini,
 * starts or restarts the program with the recording UI, and inserts Terminal rows through the
 * program's first connection. After each insert it reopens the device query so the grid shows the
 * new row. ModalScript handles a modal editor dialog: clickWithEditor arms it before clicking, and
 * its zero-delay timer runs the script once the dialog's event loop turns.
 */
#include "ProgramFixture.h"

#include "data/Sql.h"
#include "data/StoreSchema.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

// A single-shot timer with zero interval fires only from a running event loop, which during a
// blocking click is the dialog's own. It records whether the dialog was open, runs the work, and
// rejects the dialog if it is still visible, so the click returns.
ModalScript::ModalScript(QDialog* dialog, std::function<void()> work)
    : m_dialog(dialog)
    , m_work(std::move(work)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        result.opened = m_dialog->isVisible();
        if (!result.opened)
            return;
        m_work();
        result.stayedOpen = m_dialog->isVisible();
        if (result.stayedOpen)
            m_dialog->reject();
    });
    m_timer.start();
}

void ProgramFixture::prepareStores() {
    selvenor::createMissingStores(folder);
}

void ProgramFixture::writeSettings(const QByteArray& bytes) {
    QFile file(folder.file("Settings.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray ProgramFixture::settingsBytes() const {
    QFile file(folder.file("Settings.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgramFixture::start() {
    program = std::make_unique<selvenor::Program>(ui, folder);
}

// The old program is destroyed before the recorded dialogs are cleared, and the new one reads the
// same folder, so anything saved there is loaded again.
void ProgramFixture::restart() {
    program.reset();
    ui.shown.clear();
    start();
}

QStringList ProgramFixture::gridNames() const {
    QStringList names;
    const QAbstractItemModel* model = program->frmgiris->DBGrid1->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// Inserts a row with fixed ComPort, ComBaud, Ip, NetPort and Sifre and returns its new id; the
// device query is reopened so that the grid includes it.
qint64 ProgramFixture::addRow(const QString& name, const QString& tip, const QString& terminalNo) {
    const qint64 id =
        selvenor::execSql(program->frmDM.ADOConnection1(),
                          "insert into Terminal (Terminal, Tip, TerminalNo, ComPort, ComBaud, Ip, "
                          "NetPort, Sifre) values (?, ?, ?, '2', '19200', '10.1.1.1', 4370, 77)",
                          {name, tip, terminalNo.toInt()})
            .lastInsertId()
            .toLongLong();
    main().qrycihaz.open();
    return id;
}

void ProgramFixture::registerAndSelect(const QString& name, const SimulatorFixture& sim,
                                       int machine, const QVariant& password) {
    selvenor::execSql(program->frmDM.ADOConnection1(),
                      "insert into Terminal (Terminal, TerminalNo, Tip, Ip, NetPort, Sifre) "
                      "values (?, ?, 'ethernet', ?, ?, ?)",
                      {name, machine, sim.host(), sim.port(), password});
    select(name);
}

void ProgramFixture::select(const QString& name) {
    main().qrycihaz.open();
    // The grid position of the first row with this name; on a miss, ASSERT_GE returns from select
    // and the current row stays as it was.
    const int row = int(gridNames().indexOf(name));
    ASSERT_GE(row, 0);
    main().qrycihaz.setCurrentRow(row);
}

// The script must exist before the click, because the click blocks inside the dialog until the
// dialog closes.
ModalResult ProgramFixture::clickWithEditor(QAbstractButton* button, std::function<void()> work) {
    ModalScript script(&editor(), std::move(work));
    button->click();
    return script.result;
}

void ProgramFixture::typeAndSave(const QString& name, const QString& terminalNo) {
    editor().Edit1->setText(name);
    editor().Edit2->setText(terminalNo);
    editor().BitBtn1->click();
}

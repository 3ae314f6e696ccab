/*
 * Checks QtOperator against real message boxes and file dialogs. It covers captions, icons,
 * buttons and the answer returned, the application name as the default title, the busy cursor, and
 * Turkish texts for Qt's standard buttons and file dialog. Each box or dialog is modal and blocks
 * the call that opens it. So before the call, answerNextBox or an inline timer schedules a
 * single-shot callback. That callback runs inside the modal loop, reads the active modal widget
 * and presses a button or rejects the dialog to end it.
 */
#include "gui/QtOperator.h"
#include "gui/TurkishTranslation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

using selvenor::OperatorInterface;
using selvenor::QtOperator;
using Button = OperatorInterface::Button;
using Icon = OperatorInterface::Icon;

namespace {

// Keeps what the callback read from the box, because the box is gone by the time the opening call
// returns.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
};

// Reads the message box that the next call opens and presses `press` in it.
SeenBox* answerNextBox(QMessageBox::StandardButton press) {
    // The record is on the heap so that it outlives this function and the callback; the caller
    // owns it, as the tests do with unique_ptr.
    auto* seen = new SeenBox;
    // A zero-delay timer fires once the box's own modal loop is running, so the box is by then the
    // active modal widget.
    QTimer::singleShot(0, [seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed assertion in the lambda returns from the lambda only, leaving the box
        // unanswered.
        ASSERT_NE(box, nullptr);
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen->buttons << box->standardButton(b);
        // Pressing the button ends the box and lets the opening call return its answer.
        box->button(press)->click();
    });
    return seen;
}

} // namespace

TEST(QtOperator, AQuestionShowsItsCaptionIconAndButtonsAndReturnsTheAnswer) {
    QtOperator ui;
    std::unique_ptr<SeenBox> seen(answerNextBox(QMessageBox::No));
    // Yes and No are combined as flags, and pressing No must come back as Button::No.
    EXPECT_EQ(ui.messageBox("Silinsin mi?", "UYARI", Icon::Question, Button::Yes | Button::No),
              Button::No);
    EXPECT_EQ(seen->title, QStringLiteral("UYARI"));
    EXPECT_EQ(seen->text, QStringLiteral("Silinsin mi?"));
    EXPECT_EQ(seen->icon, QMessageBox::Question);
    EXPECT_EQ(seen->buttons.size(), 2);
    EXPECT_TRUE(seen->buttons.contains(QMessageBox::Yes));
    EXPECT_TRUE(seen->buttons.contains(QMessageBox::No));
}

TEST(QtOperator, APlainMessageAndAnErrorCarryTheApplicationsTitle) {
    // The name is set before any box opens, so both the message without a caption and the error
    // with an empty caption show it as the title.
    QCoreApplication::setApplicationName("Selvenor");
    QtOperator ui;
    std::unique_ptr<SeenBox> plain(answerNextBox(QMessageBox::Ok));
    ui.showMessage("tamamlandı");
    EXPECT_EQ(plain->title, QStringLiteral("Selvenor"));
    EXPECT_EQ(plain->buttons, QList<QMessageBox::StandardButton>({QMessageBox::Ok}));
    std::unique_ptr<SeenBox> error(answerNextBox(QMessageBox::Ok));
    EXPECT_EQ(ui.messageBox("bozuk", QString(), Icon::Error, static_cast<int>(Button::Ok)),
              Button::Ok);
    EXPECT_EQ(error->title, QStringLiteral("Selvenor"));
    EXPECT_EQ(error->icon, QMessageBox::Critical);
}

TEST(QtOperator, TheBusyCursorComesAndGoes) {
    QtOperator ui;
    {
        // The wait cursor is set for the guard's lifetime; after the block no override cursor is
        // left.
        selvenor::BusyCursor busy(ui);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The MySQL connection set-up's warning names no icon, and its box shows none.
TEST(QtOperator, AMessageWithoutAnIconShowsNone) {
    QtOperator ui;
    std::unique_ptr<SeenBox> seen(answerNextBox(QMessageBox::Ok));
    EXPECT_EQ(ui.messageBox("Veritabanına bağlanamadı....", "UYARI", Icon::None,
                            static_cast<int>(Button::Ok)),
              Button::Ok);
    EXPECT_EQ(seen->title, QStringLiteral("UYARI"));
    EXPECT_EQ(seen->icon, QMessageBox::NoIcon);
}

// Qt's own texts are Turkish: the standard buttons and the file dialog, which is Qt's own.
TEST(QtOperator, StandardButtonsAndTheFileDialogSpeakTurkish) {
    // Without the translations installed, the checks below would compare English texts.
    ASSERT_TRUE(selvenor::installTurkishTranslation()) << "qt6-translations-l10n is missing";
    QtOperator ui;
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            texts << b->text().remove('&');
        box->button(QMessageBox::Ok)->click();
    });
    ui.messageBox("Devam?", "UYARI", Icon::Question,
                  int(Button::Ok) | int(Button::Yes) | int(Button::No) | int(Button::Cancel));
    // The list is sorted because the order of a box's buttons follows the platform's layout.
    texts.sort();
    EXPECT_EQ(texts, QStringList({"Evet", "Hayır", "Tamam", "İptal"}));

    QString fileNameLabel;
    bool qtDialog = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        qtDialog = dialog != nullptr;
        // A native dialog would not be a QFileDialog; the flag then stays false and the test
        // fails.
        if (!dialog)
            return;
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel")))
            fileNameLabel = label->text();
        dialog->reject();
    });
    EXPECT_TRUE(ui.chooseFileToOpen(QDir::tempPath()).isEmpty());
    EXPECT_TRUE(qtDialog);
    EXPECT_FALSE(fileNameLabel.isEmpty());
    // The label must differ from the English source and equal Qt's translation of it, so an
    // untranslated dialog fails.
    EXPECT_NE(fileNameLabel, QStringLiteral("File &name:"));
    EXPECT_EQ(fileNameLabel, QCoreApplication::translate("QFileDialog", "File &name:"));
}

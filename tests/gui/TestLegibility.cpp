#include "Legibility.h"
#include "ProgramFixture.h"

#include "enrol/TfrmEnrol.h"
#include "gui/QtOperator.h"
#include "gui/WindowFont.h"
#include "registry/TerminalEntry.h"
#include "timezone/TfrmTimeZone.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <iostream>

using namespace selvenor;

// Each window of the program, shown as program start creates it, with the windows' font.
class Legibility : public ProgramFixture {
protected:
    void SetUp() override {
        prepareStores();
        start();
        addRow("Yemekhane Kapısı", "ethernet");
    }
    std::string cut(QWidget* window) {
        window->show();
        // Events are processed so layout and sizes are final before the texts are measured.
        QCoreApplication::processEvents();
        const QStringList texts = cutTexts(window);
        window->hide();
        // An empty string means nothing was cut. On failure, the comparison prints every cut text,
        // one per line.
        return texts.join(QLatin1Char('\n')).toStdString();
    }
};

// The first stand-in for "MS Sans Serif" that this machine has installed.
QString firstInstalledStandIn() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : WindowFontStandIns()) {
        if (installed.contains(family))
            return family;
    }
    return QString();
}

TEST_F(Legibility, TheWindowsFontIsTheFirstInstalledStandInForMsSansSerifAtEightPoints) {
    // fontconfig's own answer for the missing name is its default family, not the first
    // stand-in: the windows must not get that.
    ASSERT_FALSE(firstInstalledStandIn().isEmpty()) << "no stand-in installed";
    // QFontInfo reports the font actually resolved, not the one requested, so a substituted family
    // would show here.
    const QFontInfo used(WindowFont());
    EXPECT_EQ(used.family(), firstInstalledStandIn());
    EXPECT_EQ(used.pointSize(), 8);
}

TEST_F(Legibility, EveryWidgetOfEveryWindowShowsTheWindowsFont) {
    for (QWidget* window : std::initializer_list<QWidget*>{
             &main(), program->frmyeni.get(), program->frmEnrol.get(), program->frmTimeZone.get()})
        EXPECT_EQ(widgetsNotInFont(window, WindowFont()).join(QLatin1Char('\n')).toStdString(), "")
            << window->objectName().toStdString();
}

TEST_F(Legibility, AMessageBoxShowsTheWindowsFont) {
    QtOperator boxes;
    // The starting value is a marker, so the test fails if the timer never finds a message box.
    QStringList misfits(QStringLiteral("no message box opened"));
    // The zero-delay timer fires once events run, which the test expects to happen while the box
    // opened by `showMessage` is the active modal widget.
    QTimer::singleShot(0, [&misfits] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        misfits = widgetsNotInFont(box, WindowFont());
        // Accepting closes the box, so `showMessage` can return.
        box->accept();
    });
    boxes.showMessage(QStringLiteral("Data dosyası bulunamadı....."));
    EXPECT_EQ(misfits.join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(Legibility, TheMainWindowReadsInFullAtItsFixedSize) {
    EXPECT_EQ(cut(&main()), "");
    EXPECT_EQ(main().size(), QSize(820, 400));
    EXPECT_EQ(main().DBGrid1->columnWidth(0), 150);
    EXPECT_EQ(main().DBGrid1->columnWidth(1), 70);
    EXPECT_EQ(main().DBGrid1->columnWidth(2), 130);
}

TEST_F(Legibility, TheTerminalEditorReadsInFullInEachLinkKind) {
    for (ConnectionType type :
         {ConnectionType::Com, ConnectionType::Ethernet, ConnectionType::Usb}) {
        // Each connection kind shows its own group of fields, so each group is checked separately.
        // The kind's number names the failing case.
        editor().showGroupOf(type);
        EXPECT_EQ(cut(&editor()), "") << int(type);
    }
}

TEST_F(Legibility, EverySheetOfTheEnrolmentWindowReadsInFull) {
    EXPECT_EQ(cut(program->frmEnrol.get()), "");
}

// A column keeps the width laid down for it when its title fits there, and is widened to what
// its title needs, and no further, when it does not.
TEST_F(Legibility, OnlyColumnsWhoseTitleNeedsMoreThanItsWidthAreWidened) {
    TfrmEnrol& enrol = *program->frmEnrol;
    enrol.show();
    QCoreApplication::processEvents();
    // The widths each column was given. Example: a column given 55 px whose title needs 62 must
    // end between 62 and 66 px, while one whose title needs 50 stays at exactly 55.
    const std::pair<QTableView*, QList<int>> laidDown[] = {
        {enrol.DBGrid1, {55, 200}}, {enrol.DBGrid2, {100, 55, 110}},    {enrol.DBGrid3, {100, 55}},
        {enrol.DBGrid4, {100, 55}}, {enrol.DBGrid5, {55, 130, 88, 88}},
    };
    QStringList widened;
    for (const auto& [grid, widths] : laidDown) {
        for (int c = 0; c < widths.size(); ++c) {
            const int needed = titleWidthNeeded(grid, c);
            const QString column = grid->objectName() + QLatin1Char(':') +
                                   grid->model()->headerData(c, Qt::Horizontal).toString();
            if (needed <= widths[c]) {
                EXPECT_EQ(grid->columnWidth(c), widths[c]) << column.toStdString();
                continue;
            }
            EXPECT_GE(grid->columnWidth(c), needed) << column.toStdString();
            EXPECT_LE(grid->columnWidth(c), needed + 4) << column.toStdString();
            widened << QStringLiteral("%1 %2 -> %3 px")
                           .arg(column)
                           .arg(widths[c])
                           .arg(grid->columnWidth(c));
        }
    }
    // Which columns widen depends on the installed font. So the list goes into the test report,
    // and it is printed together with the family in use.
    RecordProperty("widened", widened.join(QStringLiteral(", ")).toStdString());
    std::cout << "widened in " << QFontInfo(WindowFont()).family().toStdString() << ": "
              << widened.join(QStringLiteral(", ")).toStdString() << '\n';
}

// Brings the sheet that holds `widget` to the front, when it lies on one.
void showSheetOf(QWidget* widget) {
    // A QTabWidget's pages sit inside its internal stack, so a page's grandparent is the tab
    // widget. `indexOf` confirms `w` is one of its pages before it is made current.
    for (QWidget* w = widget; w->parentWidget(); w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget())) {
            if (tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
        }
    }
}

// The width that the legibility checks take as enough for a title is enough on screen, and a
// column half as wide shows a cut title.
TEST_F(Legibility, AColumnAsWideAsItsTitleNeedsDrawsTheTitleInFull) {
    for (QWidget* window : std::initializer_list<QWidget*>{&main(), program->frmEnrol.get()}) {
        window->show();
        for (QTableView* grid : window->findChildren<QTableView*>()) {
            // Skips grids that belong to a separate top-level window.
            if (grid->window() != window)
                continue;
            // The grid's sheet is brought to the front and events are processed, so the header is
            // laid out before it is measured.
            showSheetOf(grid);
            QCoreApplication::processEvents();
            for (int c = 0; c < grid->horizontalHeader()->count(); ++c) {
                const int needed = titleWidthNeeded(grid, c);
                const std::string column =
                    grid->objectName().toStdString() + ":" +
                    grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
                EXPECT_TRUE(titleDrawnInFullAt(grid, c, needed)) << column;
                // The half width is tried only when the header allows a section that narrow.
                // Example: needed 60 with a minimum of 20 tests 30 px, which must show a cut
                // title.
                if (needed / 2 >= grid->horizontalHeader()->minimumSectionSize()) {
                    EXPECT_FALSE(titleDrawnInFullAt(grid, c, needed / 2)) << column;
                }
            }
        }
        window->hide();
    }
}

TEST_F(Legibility, TheTimeZoneWindowReadsInFull) {
    EXPECT_EQ(cut(program->frmTimeZone.get()), "");
}

#include "Program.h"
#include "Tfrmgiris.h"

#include "common/Version.h"
#include "data/DataFolder.h"
#include "gui/QtOperator.h"
#include "gui/TurkishTranslation.h"
#include "gui/WindowFont.h"
#include "timezone/TfrmTimeZone.h"

#include <QApplication>

#include <cstdio>

using namespace selvenor;

namespace {

QString usage() {
    return QStringLiteral(
               "Kullanım: selvenor [--data-dir KLASÖR]   ana pencere (veriler KLASÖR'de; "
               "varsayılan: paketle kurulan programda %1, değilse programın klasörü)\n"
               "         selvenor --time-zones          yalnız Time Zone penceresi\n"
               "         selvenor --help | -h | --version")
        .arg(DataFolder::siteFolder());
}

} // namespace

// selvenor [--data-dir DIR]   the main window on the data folder (DataFolder::defaultFolder());
//                             --data-dir without a folder is a usage error (exit 2)
// selvenor --time-zones       the time-zone window on its own
// selvenor --help | -h | --version  print and exit, without a display
int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (infoRequestOf(arguments)) {
    case InfoRequest::Version:
        std::puts(VersionLine(QStringLiteral("selvenor")).toUtf8().constData());
        return 0;
    case InfoRequest::Help:
        std::puts(usage().toUtf8().constData());
        return 0;
    case InfoRequest::None:
        break;
    }
    // Without its value the folder would silently be the default one.
    if (const QString wrong = DataFolder::argumentError(arguments); !wrong.isEmpty()) {
        std::fprintf(stderr, "%s\n\n%s\n", wrong.toUtf8().constData(),
                     usage().toUtf8().constData());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Selvenor"));

    if (app.arguments().contains(QStringLiteral("--time-zones"))) {
        installWindowFont();
        installTurkishTranslation();
        TfrmTimeZone frmTimeZone;
        frmTimeZone.show();
        return app.exec();
    }

    QtOperator ui;
    const DataFolder folder = DataFolder::fromArguments(app.arguments());
    Program program(ui, folder);
    ui.setHomeWindow(program.frmgiris.get());
    program.frmgiris->show();
    return app.exec();
}

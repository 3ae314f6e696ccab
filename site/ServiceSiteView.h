#pragma once

#include "SiteModel.h"

#include "web/FolderSiteView.h"

namespace selvenor::site {

// The site service as the web interface shows it: each terminal's state as the service keeps it
// (push sessions, polls, the units waiting), and from the data folder the newest lines of
// veri.txt, the folder's health and the actions the command line's units run.
class ServiceSiteView : public web::SiteView {
public:
    ServiceSiteView(const DataFolder& folder, const SiteModel& model);

    QList<web::TerminalRow> terminals() const override;
    QList<web::WaitingRow> waiting() const override;
    web::FolderRow folder() const override;
    web::PunchPage punchesSince(const QString& point, int limit) const override;
    web::ServiceCounters counters() const override;

    void accept(const QString& serial, const QString& name, web::ActionDone done) override;
    void collectNow(qint64 entry, web::ActionDone done) override;
    void readClock(qint64 entry, web::ActionDone done) override;

private:
    const SiteModel& m_model;
    web::FolderSiteView m_folder;
};

} // namespace selvenor::site

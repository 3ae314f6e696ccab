#pragma once

#include "SiteService.h"

#include "web/FolderSiteView.h"

namespace selvenor::site {

// The site service as the web interface shows it: each terminal's state as the service keeps it
// (push sessions, polls, the units waiting) and what it has written, and from the data folder
// the newest lines of veri.txt, the folder's health and the actions the command line's units
// run.
class ServiceSiteView : public web::SiteView {
public:
    ServiceSiteView(const DataFolder& folder, SiteService& service);

    QList<web::TerminalRow> terminals() const override;
    QList<web::WaitingRow> waiting() const override;
    web::FolderRow folder() const override;
    web::PunchPage punchesSince(const QString& point, int limit) const override;
    web::ServiceCounters counters() const override;

    void accept(const QString& serial, const QString& name, const QString& password,
                web::ActionDone done) override;
    void collectNow(qint64 entry, web::ActionDone done) override;
    void readClock(qint64 entry, web::ActionDone done) override;

private:
    SiteService& m_service;
    const SiteModel& m_model;
    web::FolderSiteView m_folder;
};

} // namespace selvenor::site

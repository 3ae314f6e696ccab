#pragma once

#include "ApiJson.h"
#include "ConnectionGuard.h"
#include "LoginThrottle.h"
#include "SiteView.h"
#include "WebSessions.h"
#include "WebSettings.h"
#include "WebUsers.h"

#include <QAbstractHttpServer>
#include <QHttpServerResponse>
#include <QThreadPool>
#include <QUrl>

#include <optional>

namespace selvenor::web {

// The site's web interface: the status page, its JSON interface (/api/...) and the metrics
// (/metrics), on the service's event loop. Every answer carries the security headers; a request
// naming a host that is not the page's is refused. Viewing needs a login from any address but
// this machine's (or everywhere, by a setting); actions always need one, and the session's
// token in a header, and come from the page's own origin.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Options {
        WebSettings settings;
        ConnectionLimits limits;
        LoginThrottle::Options throttle;
        WebSessions::Options sessions;
    };

    WebServer(SiteView& view, const DataFolder& folder, Options options, QObject* parent = nullptr);
    ~WebServer() override;

    // Listens where the settings say; false with `error` when it cannot (the port taken, the
    // certificate unreadable).
    bool start(QString* error);
    quint16 port() const { return m_port; }
    QUrl url() const;
    const ConnectionGuard& guard() const { return m_guard; }

    static constexpr const char* kCookie = "selvenor_oturum";
    static constexpr const char* kTokenHeader = "x-selvenor-token";

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Call;
    using Deferred = std::function<void(QHttpServerResponse&&)>;

    void dispatch(Call& call);
    bool serveAsset(Call& call);
    void serveData(Call& call);
    void login(Call& call);
    void logout(Call& call);
    void sessionInfo(Call& call);
    void action(Call& call, const QStringList& parts);
    bool mayView(const Call& call) const;
    QString crossSiteReason(const Call& call) const;
    Deferred defer(Call& call);
    void send(const QHttpServerRequest& request, QTcpSocket* socket,
              QHttpServerResponse&& response);
    void addSecurityHeaders(QHttpServerResponse& response, bool api) const;
    static QHttpServerResponse
    json(const QJsonObject& object,
         QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);

    SiteView& m_view;
    Options m_options;
    ConnectionGuard m_guard;
    WebUsers m_users;
    WebSessions m_sessions;
    LoginThrottle m_throttle;
    QThreadPool m_verifier; // password checks, slow on purpose, off the event loop
    int m_verifying = 0;
    quint16 m_port = 0;
    QStringList m_allowedHosts;
    api::WebCounters m_counters;
};

} // namespace selvenor::web

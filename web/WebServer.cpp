/*
 * Serves the web interface over HTTP or HTTPS: static pages from resources, JSON read from the
 * SiteView, a metrics page, and login, logout and terminal actions. handleRequest checks the Host
 * header against the allowed names, attaches any session named by the cookie, and dispatch routes
 * on path and method. Reading data needs a session or, unless loginEverywhere is set, a loopback
 * peer; actions need a session, a same-origin request and the session's token header. Slow work
 * (password checks on a one-thread pool, SiteView actions) answers later through a Deferred that
 * keeps the socket held in the connection guard until the answer is written.
 */
#include "WebServer.h"

#include "BoundedServer.h"
#include "MetricsWriter.h"

#include "common/Errors.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QSslKey>
#include <QTcpSocket>
#include <QUrlQuery>

namespace selvenor::web {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

namespace {

// Logins queued or running at once; one more is answered 503 instead of waiting.
constexpr int kMostVerifying = 4;
// Largest `limit` a punches request may ask for; anything outside 1..200 becomes 50.
constexpr int kMostPunches = 200;
// Reading one byte past this size is enough to tell a file is too large without reading all of it.
constexpr qint64 kLargestPemFile = 1024 * 1024;

struct Asset {
    const char* path;
    const char* resource;
    const char* type;
};
constexpr Asset kAssets[] = {
    {"/", ":/web/index.html", "text/html; charset=utf-8"},
    {"/site.css", ":/web/site.css", "text/css; charset=utf-8"},
    {"/site.js", ":/web/site.js", "text/javascript; charset=utf-8"},
    {"/favicon.svg", ":/web/favicon.svg", "image/svg+xml"},
};

bool isLoopback(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).isLoopback() : address.isLoopback();
}

// Pairs are split on ';' and trimmed, so "sid=" matches only a cookie named exactly sid, never
// "xsid"; the first match wins, and an absent cookie gives an empty value.
QByteArray cookieValue(const QByteArray& header, const QByteArray& name) {
    for (const QByteArray& part : header.split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.startsWith(name + '='))
            return pair.mid(name.size() + 1);
    }
    return {};
}

QByteArray readPem(const QString& file, const char* what) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1 %2 okunamadı: %3").arg(what, file, f.errorString()));
    const QByteArray bytes = f.read(kLargestPemFile + 1);
    if (bytes.size() > kLargestPemFile)
        throw Error(QStringLiteral("%1 %2 çok büyük").arg(what, file));
    return bytes;
}

QSslConfiguration sslConfigurationOf(const WebSettings& settings) {
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readPem(settings.certificate, "Sertifika"), QSsl::Pem);
    if (chain.isEmpty())
        throw Error(QStringLiteral("Sertifika %1 PEM biçiminde bir sertifika değil")
                        .arg(settings.certificate));
    const QByteArray keyBytes = readPem(settings.key, "Anahtar");
    QSslKey key;
    // Tries each key algorithm in turn until one parses; no passphrase is given, so an encrypted
    // key never parses.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyBytes, algorithm, QSsl::Pem);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        throw Error(QStringLiteral("Anahtar %1 okunamadı (şifresiz PEM olmalı)").arg(settings.key));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(chain.first());
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    // Clients are not asked for certificates.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    return conf;
}

} // namespace

// Holds a reference to the request, so a Call is only valid while the request is handled; deferred
// answers copy what they need out of it.
struct WebServer::Call {
    const QHttpServerRequest& request;
    QTcpSocket* socket;
    QString path;
    QHostAddress remote;
    std::optional<WebSessions::Session> session;
};

WebServer::WebServer(SiteView& view, const DataFolder& folder, Options options, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_view(view)
    , m_options(std::move(options))
    , m_guard(m_options.limits)
    , m_users(folder)
    , m_sessions(m_options.sessions)
    , m_throttle(m_options.throttle) {
    // One thread, so password checks run one after another; m_verifying counts those queued and
    // the one running.
    m_verifier.setMaxThreadCount(1);
}

WebServer::~WebServer() {
    // Waits for checks still running before the members they report to are destroyed.
    m_verifier.waitForDone();
}

bool WebServer::start(QString* error) {
    const WebSettings& s = m_options.settings;
    QTcpServer* server = nullptr;
    try {
        if (s.https()) {
            // The server is parented to this object, and deleted right away when listening fails.
            auto* ssl = new BoundedSslServer(m_guard, this);
            ssl->setSslConfiguration(sslConfigurationOf(s));
            server = ssl;
        } else {
            server = new BoundedTcpServer(m_guard, this);
        }
    } catch (const Error& e) {
        *error = e.text();
        return false;
    }
    if (!server->listen(s.address, s.port)) {
        *error = QStringLiteral("Web arayüzü %1:%2 adresini dinleyemiyor: %3")
                     .arg(s.address.toString())
                     .arg(s.port)
                     .arg(server->errorString());
        delete server;
        return false;
    }
    m_port = server->serverPort();
    // Computed after listening, so the allowed names carry the port actually bound.
    m_allowedHosts = s.allowedHosts(m_port);
    bind(server);
    return true;
}

QUrl WebServer::url() const {
    const QHostAddress& a = m_options.settings.address;
    QString host = a.isLoopback() || a == QHostAddress::Any || a == QHostAddress::AnyIPv4 ||
                           a == QHostAddress::AnyIPv6
                       ? QStringLiteral("127.0.0.1")
                       : a.toString();
    // IPv6 literals are bracketed for the URL: fe80::1 becomes [fe80::1].
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QUrl(QStringLiteral("%1://%2:%3/")
                    .arg(m_options.settings.https() ? "https" : "http", host)
                    .arg(m_port));
}

// Always returns true, so every request is answered here, unknown paths through dispatch's
// fallback.
bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    ++m_counters.requests;
    Call call{request, socket, request.url().path(), request.remoteAddress(), std::nullopt};
    const QString host = QString::fromLatin1(request.value("host")).toLower();
    // Host is compared in lower case; a request with no Host is refused with 421 like a wrong one.
    if (host.isEmpty() || !m_allowedHosts.contains(host)) {
        send(request, socket,
             json(api::error(QStringLiteral("Bu sayfa bu adla açılmaz (Host: %1)").arg(host)),
                  Status::MisdirectedRequest));
        return true;
    }
    const QByteArray id = cookieValue(request.value("cookie"), kCookie);
    // The session store is asked only when a cookie value is present.
    if (!id.isEmpty())
        call.session = m_sessions.use(id);
    dispatch(call);
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    send(request, socket, json(api::error(QStringLiteral("Bulunamadı")), Status::NotFound));
}

void WebServer::dispatch(Call& call) {
    const Method method = call.request.method();
    const QString& path = call.path;
    // Assets come first and need no login; a GET for "/" never reaches the API routes.
    if (method == Method::Get && serveAsset(call))
        return;
    if (path == QLatin1String("/api/session") && method == Method::Get)
        return sessionInfo(call);
    if (path == QLatin1String("/api/login") && method == Method::Post)
        return login(call);
    if (path == QLatin1String("/api/logout") && method == Method::Post)
        return logout(call);
    // Split where the address has a slash, then decode each part: a serial may hold one ("%2F").
    QStringList parts;
    // Example: /api/waiting/AB%2FC/accept gives api, waiting, AB/C, accept, four parts, where
    // splitting the decoded path would give five.
    const QByteArray encoded = call.request.url().path(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray& part : encoded.split('/'))
        if (!part.isEmpty())
            parts << QUrl::fromPercentEncoding(part);
    // Every four-part POST under api goes to action, which answers 404 for shapes it does not
    // know.
    if (method == Method::Post && parts.size() == 4 && parts[0] == QLatin1String("api"))
        return action(call, parts);
    static const QStringList data = {"/api/terminals", "/api/waiting", "/api/punches", "/api/state",
                                     "/metrics"};
    // Known data paths answer 405 to other methods rather than 404.
    if (data.contains(path)) {
        if (method != Method::Get)
            return send(call.request, call.socket,
                        json(api::error(QStringLiteral("Bu adres yalnız GET ile okunur")),
                             Status::MethodNotAllowed));
        return serveData(call);
    }
    missingHandler(call.request, call.socket);
}

bool WebServer::serveAsset(Call& call) {
    for (const Asset& asset : kAssets) {
        if (call.path != QLatin1String(asset.path))
            continue;
        QFile file(QString::fromLatin1(asset.resource));
        // An asset missing from the resources falls through to the API routes and ends as 404.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QHttpServerResponse response(QByteArray(asset.type), file.readAll());
        send(call.request, call.socket, std::move(response));
        return true;
    }
    return false;
}

bool WebServer::mayView(const Call& call) const {
    // A session is enough anywhere; without one, only a loopback peer, and only when
    // loginEverywhere is off.
    return call.session || (!m_options.settings.loginEverywhere && isLoopback(call.remote));
}

void WebServer::serveData(Call& call) {
    if (!mayView(call)) {
        QJsonObject refusal = api::error(QStringLiteral("Bu sayfayı görmek için giriş yapın"));
        refusal.insert("loginRequired", true);
        return send(call.request, call.socket, json(refusal, Status::Unauthorized));
    }
    const QString& path = call.path;
    if (path == QLatin1String("/api/terminals"))
        return send(call.request, call.socket, json(api::terminals(m_view.terminals())));
    if (path == QLatin1String("/api/waiting"))
        return send(call.request, call.socket, json(api::waiting(m_view.waiting())));
    if (path == QLatin1String("/api/punches")) {
        const QUrlQuery query = call.request.query();
        bool ok = false;
        int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        // Example: limit=500 or limit=abc both become 50, not the 200 cap.
        if (!ok || limit <= 0 || limit > kMostPunches)
            limit = 50;
        return send(call.request, call.socket,
                    json(api::punches(m_view.punchesSince(
                        query.queryItemValue(QStringLiteral("since")), limit))));
    }
    // Terminals, waiting count and folder are read once and used by both the state and the metrics
    // answers.
    const QList<TerminalRow> terminals = m_view.terminals();
    const int waiting = int(m_view.waiting().size());
    const FolderRow folder = m_view.folder();
    if (path == QLatin1String("/api/state"))
        return send(call.request, call.socket,
                    json(api::state(m_view.counters(), folder, terminals, waiting)));
    // The guard's connection counts are copied in just before the metrics are written, so they are
    // current for this answer.
    m_counters.connections = m_guard.connections();
    m_counters.refusedConnections = m_guard.refusedTotal();
    send(call.request, call.socket,
         QHttpServerResponse(
             MetricsWriter::contentType(),
             api::metrics(m_view.counters(), terminals, waiting, folder, m_counters)));
}

QString WebServer::crossSiteReason(const Call& call) const {
    const QString expected =
        QStringLiteral("%1://%2").arg(m_options.settings.https() ? "https" : "http",
                                      QString::fromLatin1(call.request.value("host")).toLower());
    const QByteArray fetchSite = call.request.value("sec-fetch-site");
    if (!fetchSite.isEmpty() && fetchSite != "same-origin")
        return QStringLiteral("İstek başka bir siteden geldi (Sec-Fetch-Site: %1)")
            .arg(QString::fromLatin1(fetchSite));
    const QString origin = QString::fromLatin1(call.request.value("origin")).toLower();
    if (!origin.isEmpty())
        return origin == expected
                   ? QString()
                   : QStringLiteral("İstek başka bir siteden geldi (Origin: %1)").arg(origin);
    const QString referer = QString::fromLatin1(call.request.value("referer"));
    if (!referer.isEmpty())
        return referer.toLower().startsWith(expected + u'/')
                   ? QString()
                   : QStringLiteral("İstek başka bir siteden geldi (Referer: %1)").arg(referer);
    return QStringLiteral("İstek nereden geldiğini söylemiyor (Origin ya da Referer yok)");
}

void WebServer::sessionInfo(Call& call) {
    // The token is given to the page here so it can send it back in the token header with each
    // action.
    QJsonObject info{
        {"viewAllowed", mayView(call)},
        {"https", m_options.settings.https()},
        {"user", call.session ? QJsonValue(call.session->user) : QJsonValue(QJsonValue::Null)},
        {"token", call.session ? QJsonValue(QString::fromLatin1(call.session->token))
                               : QJsonValue(QJsonValue::Null)}};
    send(call.request, call.socket, json(info));
}

void WebServer::login(Call& call) {
    const QString crossSite = crossSiteReason(call);
    if (!crossSite.isEmpty())
        return send(call.request, call.socket, json(api::error(crossSite), Status::Forbidden));
    // Checked as a prefix, so "application/json; charset=utf-8" is accepted.
    if (!call.request.value("content-type").startsWith("application/json"))
        return send(call.request, call.socket,
                    json(api::error(QStringLiteral("Giriş JSON ile yapılır")),
                         Status::UnsupportedMediaType));
    // A locked-out address is refused before its body is read or any password is checked, with
    // Retry-After in seconds.
    if (const int seconds = m_throttle.lockedFor(call.remote)) {
        QHttpServerResponse response =
            json(api::error(QStringLiteral("Bu adresten çok fazla hatalı giriş yapıldı: %1 saniye "
                                           "sonra yeniden deneyin")
                                .arg(seconds)),
                 Status::TooManyRequests);
        response.addHeader("Retry-After", QByteArray::number(seconds));
        return send(call.request, call.socket, std::move(response));
    }
    const QJsonObject body = QJsonDocument::fromJson(call.request.body()).object();
    const QString user = body.value("user").toString();
    const QByteArray password = body.value("password").toString().toUtf8();
    // A body that is not a JSON object gives empty fields here and so the same 400.
    if (user.isEmpty() || password.isEmpty())
        return send(call.request, call.socket,
                    json(api::error(QStringLiteral("Kullanıcı adı ve parola gerekli")),
                         Status::BadRequest));
    if (m_verifying >= kMostVerifying)
        return send(call.request, call.socket,
                    json(api::error(QStringLiteral("Şu an çok fazla giriş deneniyor; biraz "
                                                   "sonra yeniden deneyin")),
                         Status::ServiceUnavailable));
    // Raised here and lowered in the queued answer below, so it covers checks that are queued as
    // well as the one running.
    ++m_verifying;
    Deferred answer = defer(call);
    const QHostAddress remote = call.remote;
    const bool https = m_options.settings.https();
    QPointer<WebServer> self(this);
    // The lambda copies the user store and every value it needs, so the worker thread touches no
    // member of the server.
    m_verifier.start([self, users = m_users, user, password, remote, https, answer] {
        bool matches = false;
        QString failure;
        try {
            matches = users.verify(user, password);
        } catch (const Error& e) {
            failure = e.text();
        }
        // The result is posted back to the server's thread, where the throttle, counters and
        // sessions are used.
        QMetaObject::invokeMethod(
            self,
            [self, matches, failure, user, remote, https, answer] {
                // Lowered first, so every outcome frees its slot.
                --self->m_verifying;
                // A check that failed with an error is not counted as a wrong password by the
                // throttle.
                if (!failure.isEmpty())
                    return answer(json(api::error(failure), Status::InternalServerError));
                if (!matches) {
                    self->m_throttle.failed(remote);
                    ++self->m_counters.failedLogins;
                    return answer(json(api::error(QStringLiteral("Kullanıcı adı ya da parola "
                                                                 "yanlış")),
                                       Status::Unauthorized));
                }
                self->m_throttle.succeeded(remote);
                // A session is opened only after a match; the cookie is Secure only over HTTPS.
                const WebSessions::Session session = self->m_sessions.open(user);
                QHttpServerResponse response = json(
                    {{"ok", true}, {"user", user}, {"token", QString::fromLatin1(session.token)}});
                response.addHeader("Set-Cookie", QByteArray(kCookie) + '=' + session.id +
                                                     "; Path=/; HttpOnly; SameSite=Strict" +
                                                     (https ? "; Secure" : ""));
                answer(std::move(response));
            },
            Qt::QueuedConnection);
    });
}

void WebServer::logout(Call& call) {
    const QString crossSite = crossSiteReason(call);
    if (!crossSite.isEmpty())
        return send(call.request, call.socket, json(api::error(crossSite), Status::Forbidden));
    // The cookie is cleared with Max-Age=0 even when the request had no session.
    if (call.session)
        m_sessions.close(call.session->id);
    QHttpServerResponse response = json({{"ok", true}});
    response.addHeader("Set-Cookie",
                       QByteArray(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    send(call.request, call.socket, std::move(response));
}

void WebServer::action(Call& call, const QStringList& parts) {
    // Order of checks: session (401), origin (403), then the token header (403).
    if (!call.session)
        return send(
            call.request, call.socket,
            json(api::error(QStringLiteral("Bu işlem için giriş yapın")), Status::Unauthorized));
    const QString crossSite = crossSiteReason(call);
    if (!crossSite.isEmpty())
        return send(call.request, call.socket, json(api::error(crossSite), Status::Forbidden));
    if (!WebSessions::tokenMatches(*call.session, call.request.value(kTokenHeader)))
        return send(call.request, call.socket,
                    json(api::error(QStringLiteral("Oturum belirteci eksik ya da yanlış; sayfayı "
                                                   "yeniden yükleyin")),
                         Status::Forbidden));
    const QString& what = parts[3];
    bool ok = false;
    // A non-numeric entry leaves ok false, so only the waiting route below can still match.
    const qint64 entry = parts[2].toLongLong(&ok);
    if (parts[1] == QLatin1String("terminals") && ok &&
        (what == QLatin1String("collect") || what == QLatin1String("clock"))) {
        // The answer is made ready before the view is called, so a done called at once still finds
        // a responder.
        Deferred answer = defer(call);
        const ActionDone done = [answer](const ActionResult& r) { answer(json(api::action(r))); };
        if (what == QLatin1String("collect"))
            m_view.collectNow(entry, done);
        else
            m_view.readClock(entry, done);
        return;
    }
    if (parts[1] == QLatin1String("waiting") && what == QLatin1String("accept")) {
        // The new entry's password comes in the body only, never in the address.
        const QJsonObject body = QJsonDocument::fromJson(call.request.body()).object();
        const QString name = body.value("name").toString().trimmed();
        if (name.isEmpty())
            return send(
                call.request, call.socket,
                json(api::error(QStringLiteral("Terminal için bir ad verin")), Status::BadRequest));
        Deferred answer = defer(call);
        // Here the third part is the waiting unit's serial, already percent-decoded.
        m_view.accept(parts[2], name, body.value("password").toString(),
                      [answer](const ActionResult& r) { answer(json(api::action(r))); });
        return;
    }
    missingHandler(call.request, call.socket);
}

// The responder lives in a shared pointer so the returned function can be copied into callbacks;
// the answered flag makes any call after the first do nothing.
WebServer::Deferred WebServer::defer(Call& call) {
    auto responder =
        std::make_shared<QHttpServerResponder>(makeResponder(call.request, call.socket));
    QPointer<QTcpSocket> socket(call.socket);
    QPointer<WebServer> self(this);
    m_guard.hold(call.socket);
    auto answered = std::make_shared<bool>(false);
    return [self, socket, responder, answered](QHttpServerResponse&& response) {
        // A closed socket or a destroyed server leaves nothing to write to.
        if (*answered || !self || !socket)
            return; // the client went away meanwhile
        *answered = true;
        self->addSecurityHeaders(response, true);
        response.write(std::move(*responder));
        // Releases the hold taken in defer once the answer is written.
        self->m_guard.release(socket);
    };
}

void WebServer::send(const QHttpServerRequest& request, QTcpSocket* socket,
                     QHttpServerResponse&& response) {
    // Pages, styles, scripts and images get no-cache; JSON, metrics and every deferred answer get
    // no-store.
    addSecurityHeaders(response, !response.mimeType().startsWith("text/html") &&
                                     !response.mimeType().startsWith("text/css") &&
                                     !response.mimeType().startsWith("text/javascript") &&
                                     !response.mimeType().startsWith("image/"));
    response.write(makeResponder(request, socket));
}

void WebServer::addSecurityHeaders(QHttpServerResponse& response, bool api) const {
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                       "connect-src 'self'; base-uri 'none'; form-action 'self'; "
                       "frame-ancestors 'none'");
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Referrer-Policy", "same-origin");
    response.setHeader("Cross-Origin-Opener-Policy", "same-origin");
    response.setHeader("Cross-Origin-Resource-Policy", "same-origin");
    response.setHeader("Cache-Control", api ? "no-store" : "no-cache");
    // Strict-Transport-Security is sent only over HTTPS, for one year.
    if (m_options.settings.https())
        response.setHeader("Strict-Transport-Security", "max-age=31536000");
}

// Compact JSON with the given status.
QHttpServerResponse WebServer::json(const QJsonObject& object, Status status) {
    return QHttpServerResponse(QByteArray("application/json"),
                               QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

} // namespace selvenor::web

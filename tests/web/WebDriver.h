#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QProcess>
#include <QString>

// Debian's headless Chromium driven through chromedriver (the W3C WebDriver protocol over HTTP),
// with a fresh profile of its own.
class WebDriver {
public:
    // Whether chromium and chromedriver are installed; `why` says what is missing.
    static bool available(QString* why);

    ~WebDriver();
    // Starts chromedriver and a browser window of `width` x `height`; false with error().
    bool start(int width, int height);
    void stop();
    QString error() const { return m_error; }

    void open(const QString& url);
    // The value of a script run in the page (its `return`); arguments as `arguments[i]`.
    QJsonValue run(const QString& script, const QJsonArray& arguments = {});
    // Runs `condition` (an expression) every 50 ms until it is true; the milliseconds it took,
    // or -1 when `timeoutMs` passed first.
    qint64 waitFor(const QString& condition, int timeoutMs);
    void resize(int width, int height);
    QByteArray screenshot();

private:
    QJsonValue call(const QByteArray& method, const QString& path,
                    const QJsonValue& body = QJsonValue());

    QProcess m_driver;
    quint16 m_port = 0;
    QString m_session;
    QString m_profile;
    QString m_error;
};

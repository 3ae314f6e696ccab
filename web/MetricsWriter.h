#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

namespace selvenor::web {

// Writes metrics in the Prometheus text format (version 0.0.4): each family's HELP and TYPE once,
// before its first sample; label values escaped as the format says.
class MetricsWriter {
public:
    using Labels = QList<QPair<QString, QString>>;

    void counter(const char* name, const char* help, double value, const Labels& labels = {});
    void gauge(const char* name, const char* help, double value, const Labels& labels = {});
    // `buckets`: how many observations were at most each bound (cumulative), bounds ascending.
    void histogram(const char* name, const char* help, const QList<double>& bounds,
                   const QList<quint64>& buckets, double sum, quint64 count);

    const QByteArray& text() const { return m_text; }
    static QByteArray contentType() { return "text/plain; version=0.0.4; charset=utf-8"; }

private:
    void family(const char* name, const char* help, const char* type);
    void sample(const QByteArray& name, const Labels& labels, double value);
    static QByteArray number(double value);
    static QByteArray escaped(const QString& value);

    QByteArray m_text;
    QSet<QByteArray> m_families;
};

} // namespace selvenor::web

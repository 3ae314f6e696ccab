/*
 * Builds one text exposition in m_text as calls come: each counter, gauge or histogram call writes
 * its family's HELP and TYPE lines the first time that name is seen, then its sample lines. The
 * caller reads text() after adding every metric; nothing empties the buffer or the set of seen
 * names, so one writer makes one exposition.
 */
#include "MetricsWriter.h"

#include <cmath>

namespace selvenor::web {

void MetricsWriter::family(const char* name, const char* help, const char* type) {
    // A later call with the same name but another help or type writes no header; the first one
    // stands.
    if (m_families.contains(name))
        return;
    m_families.insert(name);
    m_text += QByteArray("# HELP ") + name + ' ' + escaped(QString::fromUtf8(help)) + '\n';
    m_text += QByteArray("# TYPE ") + name + ' ' + type + '\n';
}

QByteArray MetricsWriter::number(double value) {
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value))
        return "NaN";
    // 17 significant digits let any double be read back as the same value.
    return QByteArray::number(value, 'g', 17);
}

QByteArray MetricsWriter::escaped(const QString& value) {
    QByteArray out;
    // Escapes the UTF-8 bytes one by one; bytes of multibyte characters never equal a backslash,
    // quote or newline, so they pass through unchanged.
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void MetricsWriter::sample(const QByteArray& name, const Labels& labels, double value) {
    m_text += name;
    if (!labels.isEmpty()) {
        m_text += '{';
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (i)
                m_text += ',';
            // Label names are written as Latin-1 without escaping, so callers must pass names the
            // format accepts.
            m_text += labels[i].first.toLatin1() + "=\"" + escaped(labels[i].second) + '"';
        }
        m_text += '}';
    }
    m_text += ' ' + number(value) + '\n';
}

void MetricsWriter::counter(const char* name, const char* help, double value,
                            const Labels& labels) {
    family(name, help, "counter");
    sample(name, labels, value);
}

void MetricsWriter::gauge(const char* name, const char* help, double value, const Labels& labels) {
    family(name, help, "gauge");
    sample(name, labels, value);
}

void MetricsWriter::histogram(const char* name, const char* help, const QList<double>& bounds,
                              const QList<quint64>& buckets, double sum, quint64 count) {
    family(name, help, "histogram");
    const QByteArray base(name);
    // When bounds and buckets differ in length, the extra entries of the longer list are not
    // written.
    for (qsizetype i = 0; i < bounds.size() && i < buckets.size(); ++i)
        sample(base + "_bucket", {{QStringLiteral("le"), QString::fromLatin1(number(bounds[i]))}},
               double(buckets[i]));
    // The +Inf bucket is the total count, since every observation is at most +Inf.
    sample(base + "_bucket", {{QStringLiteral("le"), QStringLiteral("+Inf")}}, double(count));
    sample(base + "_sum", {}, sum);
    sample(base + "_count", {}, double(count));
}

} // namespace selvenor::web

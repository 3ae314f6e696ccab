/*
 * Drives a terminal over a serial device with QSerialPort. It opens the device, configures it as
 * 8N1 without flow control, and maps open errors onto LinkFailure. For a paced line it turns byte
 * counts into line time and chunk sizes, so slow baud rates get longer waits and smaller chunks.
 * An unpaced link reports no line time and the largest chunk. Device paths come from environment
 * overrides or fixed defaults.
 */
#include "SerialLink.h"

#include "FrameDecoder.h"
#include "Messages.h"
#include "ResultCode.h"

#include <QSerialPort>

namespace selvenor {

namespace {

constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit
// A chunk of one record still goes through a line as slow as 10 baud within an operation's
// limit; more would not.
constexpr int kMinChunkRecords = 1;

} // namespace

// A baud rate of 0 or below falls back to 115200.
SerialLink::SerialLink(QString devicePath, int baudRate, bool paced)
    : TerminalLink(std::make_unique<QSerialPort>())
    , m_path(std::move(devicePath))
    , m_baud(baudRate > 0 ? baudRate : 115200)
    , m_paced(paced) {}

QSerialPort& SerialLink::port() {
    return static_cast<QSerialPort&>(device());
}

int SerialLink::open(QDeadlineTimer) {
    if (m_path.isEmpty())
        return openFailed(LinkFailure::NoDevice);
    port().setPortName(m_path);
    // The read buffer holds at most two full decoder buffers, which bounds memory while bytes wait
    // to be fed.
    port().setReadBufferSize(2 * protocol::FrameDecoder::kBufferCapacity);
    if (!port().open(QIODevice::ReadWrite)) {
        switch (port().error()) {
        case QSerialPort::DeviceNotFoundError:
            return openFailed(LinkFailure::NoDevice);
        case QSerialPort::PermissionError:
            return openFailed(LinkFailure::NoPermission);
        case QSerialPort::OpenError:
            return openFailed(LinkFailure::DeviceBusy);
        default:
            return openFailed(LinkFailure::Other);
        }
    }
    // If any setting fails, the rest are skipped by && and the port is closed again.
    const bool configured = port().setBaudRate(m_baud) && port().setDataBits(QSerialPort::Data8) &&
                            port().setParity(QSerialPort::NoParity) &&
                            port().setStopBits(QSerialPort::OneStop) &&
                            port().setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        port().close();
        return openFailed(LinkFailure::Other);
    }
    // Drops any bytes already buffered in the port, so the first reply is not preceded by stale
    // input.
    port().clear();
    return SUCCESS;
}

int SerialLink::wireTimeMs(int bytes) const {
    if (!m_paced)
        return 0;
    // Ten bits per byte at the baud rate: 64 bytes at 9600 baud gives 640000 / 9600 = 66, plus 1,
    // so 67 ms. Even 0 bytes gives 1 ms.
    return int(qint64(bytes) * kBitsPerByte * 1000 / m_baud) + 1;
}

int SerialLink::lineBytesPerSecond() const {
    if (!m_paced)
        return 0;
    // Stays at least 1 even below 10 baud.
    return qMax(1, m_baud / kBitsPerByte);
}

int SerialLink::chunkRecords(int recordBytes) const {
    if (!m_paced)
        return protocol::kMaxChunkRecords;
    // About one second of line time per chunk, so the window gets its events between chunks.
    const int perSecond = m_baud / kBitsPerByte / qMax(1, recordBytes);
    return qBound(kMinChunkRecords, perSecond, protocol::kMaxChunkRecords);
}

QString SerialLink::comDevice(int portNumber) {
    // SELVENOR_COM<n> overrides any port number, even one below 1. Otherwise COM1 maps to
    // /dev/ttyS0, COM2 to /dev/ttyS1, and so on.
    const QByteArray variable = "SELVENOR_COM" + QByteArray::number(portNumber);
    const QString overridden = qEnvironmentVariable(variable.constData());
    if (!overridden.isEmpty())
        return overridden;
    if (portNumber < 1)
        return QString();
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

QString SerialLink::usbDevice() {
    const QString overridden = qEnvironmentVariable("SELVENOR_USB_DEVICE");
    return overridden.isEmpty() ? QStringLiteral("/dev/ttyACM0") : overridden;
}

} // namespace selvenor

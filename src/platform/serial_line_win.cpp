#include "serial_line.h"

#include "language/text_context.h"

#include "serial_devices.h"

#include <windows.h>

namespace {
constexpr DWORD queue_size = 1024;
constexpr DWORD write_wait_ms = 1000;
// Shorter bounds are too close to the timer's own granularity to judge by.
constexpr int minimum_judged_bound_ms = 40;

QString system_message(DWORD code) {
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                             : SerialText::tr("system error %1").arg(code);
    LocalFree(text);
    // Said inside sentences of the program's own: without the final stop.
    while (message.endsWith(u'.'))
        message.chop(1);
    return message;
}

QSerialPort::SerialPortError open_error_kind(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return QSerialPort::DeviceNotFoundError;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return QSerialPort::PermissionError;
    default:
        return QSerialPort::OpenError;
    }
}

// The errors of a device that is no longer there: an adapter pulled out.
bool means_gone(DWORD code) {
    switch (code) {
    case ERROR_DEVICE_REMOVED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NOT_READY:
        return true;
    default:
        return false;
    }
}

// COM names of two digits open only through the device namespace: \\.\COM10.
QByteArray native_name(const QString &device) {
    if (device.startsWith(QLatin1String("\\\\")))
        return device.toLocal8Bit();
    return QByteArrayLiteral("\\\\.\\") + device.toLocal8Bit();
}

BYTE parity_code(QSerialPort::Parity parity) {
    switch (parity) {
    case QSerialPort::EvenParity:
        return EVENPARITY;
    case QSerialPort::OddParity:
        return ODDPARITY;
    case QSerialPort::SpaceParity:
        return SPACEPARITY;
    case QSerialPort::MarkParity:
        return MARKPARITY;
    default:
        return NOPARITY;
    }
}

BYTE stop_bits_code(QSerialPort::StopBits stop_bits) {
    switch (stop_bits) {
    case QSerialPort::TwoStop:
        return TWOSTOPBITS;
    case QSerialPort::OneAndHalfStop:
        return ONE5STOPBITS;
    default:
        return ONESTOPBIT;
    }
}
} // namespace

class SerialLine {
public:
    explicit SerialLine(HANDLE handle) : handle_(handle) {}
    ~SerialLine() { CloseHandle(handle_); }
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    HANDLE handle() const { return handle_; }
    DWORD last_error() const { return last_error_; }
    void failed() { last_error_ = GetLastError(); }
    void lost() { last_error_ = ERROR_DEVICE_REMOVED; }

    // Each one-byte read ends after at most timeout_ms without a byte (at
    // once for 0); set on the port only when it changes.
    bool bound_reads(int timeout_ms) {
        if (timeout_ms == read_bound_ms_)
            return true;
        COMMTIMEOUTS timeouts{};
        GetCommTimeouts(handle_, &timeouts);
        timeouts.ReadIntervalTimeout = timeout_ms > 0 ? 0 : MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = DWORD(std::max(timeout_ms, 0));
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = write_wait_ms;
        if (!SetCommTimeouts(handle_, &timeouts)) {
            failed();
            return false;
        }
        read_bound_ms_ = timeout_ms;
        return true;
    }

private:
    HANDLE handle_;
    DWORD last_error_ = 0;
    int read_bound_ms_ = -1;
};

void SerialLineCloser::operator()(SerialLine *line) const {
    delete line;
}

SerialOpening open_serial_line(const QString &device, int baud, const LineSettings &line) {
    SerialOpening opening;
    // Exclusive, synchronous transfers: no overlapped input or output.
    const HANDLE handle = CreateFileA(native_name(device).constData(), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        opening.reason = system_message(code);
        opening.error = open_error_kind(code);
        return opening;
    }
    SerialLinePtr port(new SerialLine(handle));
    SetupComm(handle, queue_size, queue_size);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        // A name with something behind it that is no serial port (wine
        // opens a port mapped to a missing device this way) has no device.
        const DWORD code = GetLastError();
        opening.reason =
            SerialText::tr("%1 is no serial port: %2").arg(device, system_message(code));
        opening.error = code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED
                            ? QSerialPort::DeviceNotFoundError
                            : QSerialPort::OpenError;
        return opening;
    }
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = BYTE(line.data_bits);
    dcb.Parity = parity_code(line.parity);
    dcb.StopBits = stop_bits_code(line.stop_bits);
    // Every byte passes unchanged: the frames carry 0x11 and 0x13, which
    // software flow control would take for itself.
    dcb.fBinary = TRUE;
    dcb.fParity = line.parity != QSerialPort::NoParity;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) {
        opening.reason = SerialText::tr("The device refused the line settings: %1")
                             .arg(system_message(GetLastError()));
        opening.error = QSerialPort::OpenError;
        return opening;
    }
    if (!port->bound_reads(0)) {
        opening.reason = SerialText::tr("The device refused the time-outs: %1")
                             .arg(system_message(port->last_error()));
        opening.error = QSerialPort::OpenError;
        return opening;
    }
    opening.name = device;
    opening.line = std::move(port);
    return opening;
}

int serial_read_byte(SerialLine &line, int timeout_ms, uint8_t &place) {
    if (!line.bound_reads(timeout_ms))
        return 0;
    uint8_t received = 0;
    DWORD got = 0;
    const auto began = std::chrono::steady_clock::now();
    if (!ReadFile(line.handle(), &received, 1, &got, nullptr)) {
        line.failed();
        return 0;
    }
    if (got != 1) {
        // With a total bound and no interval bound, a read ends without a
        // byte only at its bound; one that ends long before has lost its
        // device (wine says so of a line whose far end hung up).
        const auto took = std::chrono::steady_clock::now() - began;
        if (timeout_ms >= minimum_judged_bound_ms &&
            took < std::chrono::milliseconds(timeout_ms / 2))
            line.lost();
        return 0;
    }
    place = received;
    return 1;
}

bool serial_write_byte(SerialLine &line, uint8_t value) {
    DWORD written = 0;
    if (!WriteFile(line.handle(), &value, 1, &written, nullptr)) {
        line.failed();
        return false;
    }
    return written == 1;
}

QString serial_line_error(const SerialLine &line, const QString &device) {
    if (line.last_error() == 0)
        return QString();
    if (means_gone(line.last_error()) || !serial_device_exists(device))
        return SerialText::tr("the device %1 went away (the adapter was unplugged or lost power)")
            .arg(device);
    return system_message(line.last_error());
}

bool serial_input_waiting(SerialLine &line) {
    COMSTAT status{};
    DWORD errors = 0;
    return ClearCommError(line.handle(), &errors, &status) && status.cbInQue > 0;
}

void serial_discard_input(SerialLine &line) {
    PurgeComm(line.handle(), PURGE_RXCLEAR);
}

// Not timed here: the wire time of a native port is decided on Linux only.
bool serial_drain_output(SerialLine &) {
    return false;
}

bool serial_settle_input(SerialLine &line, std::chrono::steady_clock::time_point quiet_since,
                         int quiet_ms, int longest_ms) {
    using clock = std::chrono::steady_clock;
    const clock::time_point give_up = clock::now() + std::chrono::milliseconds(longest_ms);
    bool came = false;
    for (;;) {
        const clock::time_point until =
            std::min(quiet_since + std::chrono::milliseconds(quiet_ms), give_up);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
        uint8_t late = 0;
        // What is already there comes at once; a quiet line ends the wait.
        if (serial_read_byte(line, int(std::max<int64_t>(left, 0)), late) == 0)
            break;
        came = true;
        serial_discard_input(line);
        quiet_since = clock::now();
        if (quiet_since >= give_up)
            break;
    }
    serial_discard_input(line);
    return came;
}

#include "WinSock.h"

#include "SystemTexts.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace platform {

namespace {

// Windows Sockets numbers and the system's error numbers they stand for.
const std::pair<int, int> WinSockErrors[] = {
    {10004, EINTR},     {10013, EACCES},       {10022, EINVAL},       {10035, EWOULDBLOCK},
    {10040, EMSGSIZE},  {10045, EOPNOTSUPP},   {10048, EADDRINUSE},   {10049, EADDRNOTAVAIL},
    {10050, ENETDOWN},  {10051, ENETUNREACH},  {10053, ECONNABORTED}, {10054, ECONNRESET},
    {10055, ENOBUFS},   {10057, ENOTCONN},     {10060, ETIMEDOUT},    {10061, ECONNREFUSED},
    {10064, EHOSTDOWN}, {10065, EHOSTUNREACH},
};

// The system's error number for a Windows Sockets number; the number itself, which the system
// calls unknown, when there is none.
int SystemErrorFor(int winSockError) {
    for (const auto& [code, error] : WinSockErrors)
        if (code == winSockError)
            return error;
    return winSockError;
}

// Qt's own words for a connect that failed, which it translates, and the numbers they stand for.
const std::pair<const char*, int> QtConnectFailures[] = {
    {"Host unreachable", 10065},
    {"Network unreachable", 10051},
};
// The numbers whose system reason Qt passes on, in the locale's language, for a connected socket.
const int ReasonsOfConnectedSockets[] = {10065, 10051, 10050, 10064, 10053};

// The descriptor of a pending connection attempt: Qt tells it only once connected, but watches
// it meanwhile with a write notifier of its own.
qintptr AttemptDescriptor(const QTcpSocket& socket) {
    for (const QSocketNotifier* notifier : socket.findChildren<QSocketNotifier*>())
        if (notifier->type() == QSocketNotifier::Write)
            return notifier->socket();
    return -1;
}

} // namespace

int WinSockErrorCode(QAbstractSocket::SocketError error, const QString& errorText) {
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return 0;
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::HostNotFoundError:
        return 10065;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::DatagramTooLargeError:
        return 10040;
    case QAbstractSocket::NetworkError:
        // Qt folds timed-out, unreachable and aborted into one code; its text tells them, in
        // whatever language Qt and the system speak.
        for (const auto& [words, code] : QtConnectFailures)
            if (errorText.contains(QCoreApplication::translate("QNativeSocketEngine", words),
                                   Qt::CaseInsensitive))
                return code;
        for (const int code : ReasonsOfConnectedSockets)
            if (errorText.contains(qt_error_string(SystemErrorFor(code)), Qt::CaseInsensitive))
                return code;
        return 10060;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::OperationError:
        return 10057;
    default:
        return 10053;
    }
}

std::string SocketErrorMessage(int winSockError) {
    return SystemErrorMessage(SystemErrorFor(winSockError));
}

long long SendNow(const QTcpSocket& socket, const char* data, int count) {
    return ::send(static_cast<int>(socket.socketDescriptor()), data, static_cast<size_t>(count),
                  MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool ConnectSettlesWithin(const QTcpSocket& socket, int ms) {
    const qintptr descriptor = AttemptDescriptor(socket);
    if (descriptor < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pollfd entry{static_cast<int>(descriptor), POLLOUT, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready != -1 || errno != EINTR)
            return ready > 0;
    }
}

} // namespace platform

// The system's socket calls beneath the class library's socket components: Windows Sockets
// error numbers for Qt's socket errors and the system's messages for them, a send that never
// blocks, and a wait on a connect.
#pragma once

#include <QAbstractSocket>

#include <string>

class QTcpSocket;

namespace platform {

// The Windows Sockets number for a Qt socket error (refused 10061, timed out 10060, host
// unreachable 10065, address in use 10048, ...); errorText refines Qt's catch-all NetworkError.
// The peer closing is no error but a disconnect: 0.
int WinSockErrorCode(QAbstractSocket::SocketError error, const QString& errorText = QString());

// The system's message for a Windows Sockets error number, in the locale's language and in GBK
// ("Address already in use" for 10048 under an English locale).
std::string SocketErrorMessage(int winSockError);

// One send call that does not wait: the bytes the system took, or -1 with errno.
long long SendNow(const QTcpSocket& socket, const char* data, int count);

// Waits until the socket's pending connect has an outcome (connected or failed); false when the
// time runs out first, or the attempt cannot be watched.
bool ConnectSettlesWithin(const QTcpSocket& socket, int ms);

} // namespace platform

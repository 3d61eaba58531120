// The system's socket calls: Qt's socket errors as Windows Sockets numbers.
#include "WinSock.h"

#include "SystemTexts.h"
#include "TestSupport.h"

#include <QLocale>
#include <QTranslator>

#include <gtest/gtest.h>

using platform::WinSockErrorCode;

namespace {

struct TErrorRow {
    QAbstractSocket::SocketError Error;
    QString Text;
    int Code;
};

void ExpectCodes(std::initializer_list<TErrorRow> rows) {
    for (const TErrorRow& row : rows)
        EXPECT_EQ(row.Code, WinSockErrorCode(row.Error, row.Text)) << row.Text.toStdString();
}

TEST(WinSock, QtErrorsMapToWindowsSocketsNumbers) {
    ExpectCodes({
        {QAbstractSocket::ConnectionRefusedError, {}, 10061},
        {QAbstractSocket::RemoteHostClosedError, {}, 0},
        {QAbstractSocket::AddressInUseError, {}, 10048},
        {QAbstractSocket::SocketAccessError, {}, 10013},
        {QAbstractSocket::SocketTimeoutError, {}, 10060},
        {QAbstractSocket::NetworkError, QStringLiteral("Connection timed out"), 10060},
        {QAbstractSocket::NetworkError, QStringLiteral("Host unreachable"), 10065},
        {QAbstractSocket::NetworkError, QStringLiteral("Network unreachable"), 10051},
        // A connected socket's failure carries the system's reason instead.
        {QAbstractSocket::NetworkError, QStringLiteral("No route to host"), 10065},
        {QAbstractSocket::NetworkError, QStringLiteral("Network is unreachable"), 10051},
        {QAbstractSocket::NetworkError, QStringLiteral("Software caused connection abort"), 10053},
    });
}

// On a Chinese desktop Qt's own words come translated and the system's reasons in Chinese.
TEST(WinSock, TheTextsOfAChineseDesktopTellTheNumbersToo) {
    ScopedLocale desktop(ChineseLocale);
    if (!desktop.Set())
        GTEST_SKIP() << ChineseLocaleMissing;
    const auto qtTexts = platform::InstallQtTranslation(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(qtTexts, nullptr) << "scripts/install-deps.sh installs Qt's translations";
    ExpectCodes({
        {QAbstractSocket::NetworkError, QStringLiteral(u"连接超时"), 10060},
        {QAbstractSocket::NetworkError, QStringLiteral(u"主机无法访问"), 10065},
        {QAbstractSocket::NetworkError, QStringLiteral(u"网络无法访问"), 10051},
        {QAbstractSocket::NetworkError, QStringLiteral(u"没有到主机的路由"), 10065},
        {QAbstractSocket::NetworkError, QStringLiteral(u"网络不可达"), 10051},
        {QAbstractSocket::NetworkError, QStringLiteral(u"网络已关闭"), 10050},
        {QAbstractSocket::NetworkError, QStringLiteral(u"主机关闭"), 10064},
        {QAbstractSocket::NetworkError, QStringLiteral(u"由软件导致的连接断开"), 10053},
    });
}

} // namespace

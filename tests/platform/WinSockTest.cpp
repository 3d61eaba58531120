// The system's socket calls: Qt's socket errors as Windows Sockets numbers.
#include "WinSock.h"

#include "SystemTexts.h"
#include "TestSupport.h"

#include <QLocale>
#include <QTranslator>

#include <gtest/gtest.h>

using platform::WinSockErrorCode;

namespace {

// Qt's error enumerations go in and the Windows Sockets error numbers come out, so each
// expectation pins one branch of the mapping.
TEST(WinSock, QtErrorsMapToWindowsSocketsNumbers) {
    EXPECT_EQ(10061, WinSockErrorCode(QAbstractSocket::ConnectionRefusedError));
    // A remote close is not reported as an error number at all; it maps to 0.
    EXPECT_EQ(0, WinSockErrorCode(QAbstractSocket::RemoteHostClosedError));
    EXPECT_EQ(10048, WinSockErrorCode(QAbstractSocket::AddressInUseError));
    EXPECT_EQ(10013, WinSockErrorCode(QAbstractSocket::SocketAccessError));
    // A timeout gives 10060 whether it arrives as its own Qt error or as NetworkError with
    // "Connection timed out".
    EXPECT_EQ(10060, WinSockErrorCode(QAbstractSocket::SocketTimeoutError));
    // NetworkError alone does not settle the number; its text does, so the same Qt error gives
    // 10060, 10065, 10051 or 10053 here.
    EXPECT_EQ(10060, WinSockErrorCode(QAbstractSocket::NetworkError,
                                      QStringLiteral("Connection timed out")));
    EXPECT_EQ(10065,
              WinSockErrorCode(QAbstractSocket::NetworkError, QStringLiteral("Host unreachable")));
    EXPECT_EQ(10051, WinSockErrorCode(QAbstractSocket::NetworkError,
                                      QStringLiteral("Network unreachable")));
    // A connected socket's failure carries the system's reason instead.
    EXPECT_EQ(10065,
              WinSockErrorCode(QAbstractSocket::NetworkError, QStringLiteral("No route to host")));
    EXPECT_EQ(10051, WinSockErrorCode(QAbstractSocket::NetworkError,
                                      QStringLiteral("Network is unreachable")));
    EXPECT_EQ(10053, WinSockErrorCode(QAbstractSocket::NetworkError,
                                      QStringLiteral("Software caused connection abort")));
}

// On a Chinese desktop Qt's own words come translated and the system's reasons in Chinese.
TEST(WinSock, TheTextsOfAChineseDesktopTellTheNumbersToo) {
    // Set reports whether the system has the Chinese locale at all; without it the test is skipped
    // rather than failed.
    ScopedLocale desktop(ChineseLocale);
    if (!desktop.Set())
        GTEST_SKIP() << ChineseLocaleMissing;
    // Qt's Chinese translation must be installed so that Qt's own words arrive translated; a null
    // result means Qt's translation files are absent.
    const auto qtWords = platform::InstallQtTranslation(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(qtWords, nullptr) << "Qt's translations are missing: scripts/install-deps.sh";
    // These Chinese texts must give the same numbers as "Network is unreachable" and "Software
    // caused connection abort" do above.
    EXPECT_EQ(10051,
              WinSockErrorCode(QAbstractSocket::NetworkError, QStringLiteral(u"网络无法访问")));
    EXPECT_EQ(10053, WinSockErrorCode(QAbstractSocket::NetworkError,
                                      QStringLiteral(u"由软件导致的连接断开")));
}

} // namespace

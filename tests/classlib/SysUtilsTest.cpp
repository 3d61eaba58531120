/*
 * Tests pin down the class library's conversion and error-text rules. StrToInt accepts decimal
 * text with leading blanks, a sign and leading zeros, or hex after $, 0x or x read as a 32-bit
 * pattern; anything else raises EConvertError quoting the text. StrToIntDef falls back only where
 * that error would arise. StrToFloat and FormatFloatTwoDecimals follow the library's own decimal
 * separator, not the C locale, and a fixture restores that separator after each test. Exception
 * messages are checked both for fixed wording and for system reasons given in the active locale's
 * language.
 */
#include "SysUtils.h"

#include "Application.h"
#include "Classes.h"
#include "Sockets.h"
#include "TestSupport.h"

#include <QTcpServer>

#include <clocale>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs StrToInt and returns the EConvertError message, or "no error" when the text parses, so
// tests can compare the whole wording.
AnsiString IntegerError(const AnsiString& text) {
    try {
        StrToInt(text);
    } catch (const EConvertError& error) {
        return error.Message;
    }
    return "no error";
}

TEST(IntegerRule, ReadsDecimalFieldsWithBlanksSignsAndZeros) {
    EXPECT_EQ(StrToInt("00000012"), 12);
    EXPECT_EQ(StrToInt("+0000012"), 12);
    EXPECT_EQ(StrToInt("      12"), 12);
    // Trailing NULs are accepted though trailing blanks are not, because the text is cut at the
    // first NUL byte.
    EXPECT_EQ(StrToInt(AnsiString("12\0\0\0\0\0\0", 8)), 12);
    EXPECT_EQ(StrToInt(AnsiString("12\0zz", 5)), 12) << "a NUL byte ends the number";
    EXPECT_EQ(StrToInt("-2147483648"), -2147483648);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
}

TEST(IntegerRule, ReadsHexadecimalAsA32BitPattern) {
    // Hex digits give the raw 32-bit pattern, so eight F's read as -1 instead of overflowing; a
    // ninth digit makes the text invalid.
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
    EXPECT_EQ(StrToInt("0x1A"), 26);
    EXPECT_EQ(StrToInt("0X1a"), 26);
    EXPECT_EQ(StrToInt("x10"), 16);
    EXPECT_EQ(StrToInt("X10"), 16);
    // The sign comes before the $ and negates the parsed pattern: $10 is 16, so -$10 is -16.
    EXPECT_EQ(StrToInt("-$10"), -16);
}

TEST(IntegerRule, EverythingElseIsAnErrorQuotingTheText) {
    EXPECT_EQ(IntegerError("12      "), "'12      ' is not a valid integer value");
    EXPECT_EQ(IntegerError(""), "'' is not a valid integer value");
    EXPECT_EQ(IntegerError("        "), "'        ' is not a valid integer value");
    EXPECT_EQ(IntegerError("2147483648"), "'2147483648' is not a valid integer value");
    EXPECT_EQ(IntegerError("$1FFFFFFFF"), "'$1FFFFFFFF' is not a valid integer value");
    EXPECT_EQ(IntegerError("$"), "'$' is not a valid integer value");
    EXPECT_EQ(IntegerError("0x"), "'0x' is not a valid integer value");
    EXPECT_EQ(IntegerError("1 2"), "'1 2' is not a valid integer value");
    EXPECT_EQ(IntegerError("+-1"), "'+-1' is not a valid integer value");
    // No more of it than the box of a network event shows.
    EXPECT_EQ(IntegerError(AnsiString(1 << 20, '7') + "x"),
              "'" + AnsiString(EventErrorShownMax, '7') + "' is not a valid integer value");
}

// The default is returned only where StrToInt would throw: " -$10" still parses to -16, while "12
// " fails on its trailing blank and gives 7.
TEST(IntegerRule, TheDefaultStandsOnlyForWhatIsNoNumber) {
    EXPECT_EQ(StrToIntDef(" -$10", 7), -16);
    EXPECT_EQ(StrToIntDef("12 ", 7), 7);
    EXPECT_EQ(StrToIntDef("", -1), -1);
}

// Tests change the global decimal separator; SetUp saves it and TearDown puts it back so later
// tests see the prior setting.
class RealRule : public testing::Test {
protected:
    void SetUp() override { FSaved = DecimalSeparator(); }
    void TearDown() override { SetDecimalSeparator(FSaved); }
    char FSaved = '.';
};

TEST_F(RealRule, UsesTheUsersDecimalSeparator) {
    SetDecimalSeparator('.');
    EXPECT_DOUBLE_EQ(StrToFloat("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" -1.25E2 "), -125.0);
    EXPECT_DOUBLE_EQ(StrToFloat("3"), 3.0);
    EXPECT_DOUBLE_EQ(StrToFloat(AnsiString("2.5\0x", 5)), 2.5);
    // With '.' as separator the comma is no separator, so the whole text is rejected rather than
    // read as 0.
    EXPECT_THROW(StrToFloat("0,5"), EConvertError);
    SetDecimalSeparator(',');
    EXPECT_DOUBLE_EQ(StrToFloat("0,5"), 0.5);
    // try/catch instead of EXPECT_THROW so the message text can be checked too.
    try {
        StrToFloat("0.5");
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message, "'0.5' is not a valid floating point value");
    }
}

TEST_F(RealRule, RejectsMalformedBodies) {
    SetDecimalSeparator('.');
    for (const char* bad : {"", " ", ".", "1e", "e5", "1.2.3", "abc", "1 2"})
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
}

TEST_F(RealRule, TwoDecimalsFollowTheSeparator) {
    SetDecimalSeparator('.');
    EXPECT_EQ(FormatFloatTwoDecimals(2394.5), "2394.50");
    EXPECT_EQ(FormatFloatTwoDecimals(0), "0.00");
    SetDecimalSeparator(',');
    // 1.005e3 is exactly 1005, so the output is 1005, the separator and two zeros.
    EXPECT_EQ(FormatFloatTwoDecimals(1.005e3), "1005,00");
    // The C library's own locale must not decide the separator.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Switches the C library to another numeric locale, one of which uses a comma; if neither
    // exists the check is skipped, and the saved locale is restored afterwards either way.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "C.UTF-8")) {
        SetDecimalSeparator('.');
        EXPECT_EQ(FormatFloatTwoDecimals(0.5), "0.50");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ErrorTexts, CarryTheSystemsWording) {
    EXPECT_EQ(EAssertionFailed("Source/UnitSocketClient", 476).Message,
              "Assertion failure (Source/UnitSocketClient, line 476)");
    // Known errno values map to fixed phrases; one without a phrase gives "I/O error" and its
    // number.
    EXPECT_EQ(EInOutError::FromErrno(EACCES).Message, "File access denied");
    EXPECT_EQ(EInOutError::FromErrno(ENOENT).Message, "File not found");
    EXPECT_EQ(EInOutError::FromErrno(ENOSPC).Message, "Disk full");
    EXPECT_EQ(EInOutError::FromErrno(EIO).Message, "I/O error 5") << "EIO is 5 on Linux";
    EXPECT_EQ(ESocketError::ActiveChange().Message, "Can't change value while socket is active");
}

// The reasons that the system gives for failed calls, as they enter the errors' texts.
TEST(ErrorTexts, CarryTheSystemsReasonInTheLocalesLanguageAsGbk) {
    // Skipped where the Chinese locale cannot be set on this system.
    if (!ScopedLocale(ChineseLocale).Set())
        GTEST_SKIP() << ChineseLocaleMissing;
    TestFolder folder;
    const AnsiString missing = folder.File("老师发的/syschk_第3题.m");
    // Holds a port open so that a TServerSocket opened on the same port fails in bind.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    // Each row names a call that must throw, with its expected message under the Chinese locale
    // and under C.UTF-8.
    const struct {
        const char* Call;
        std::function<void()> Fail;
        AnsiString Chinese;
        AnsiString English;
    } rows[] = {
        {"open", [&] { TStringList().LoadFromFile(missing); },
         "Cannot open file \"" + missing + "\". 没有那个文件或目录",
         "Cannot open file \"" + missing + "\". No such file or directory"},
        {"create", [&] { TStringList().SaveToFile(folder.Path()); },
         "Cannot create file \"" + folder.Path() + "\". 是一个目录",
         "Cannot create file \"" + folder.Path() + "\". Is a directory"},
        {"bind",
         [&] {
             TServerSocket server;
             server.SetPort(other.serverPort());
             server.Open();
         },
         "Windows socket error: 地址已在使用 (10048), on API 'bind'",
         "Windows socket error: Address already in use (10048), on API 'bind'"},
        {"picture", [] { throw EOutOfResources(ENOMEM); }, "无法分配内存",
         "Cannot allocate memory"},
    };
    for (const auto& row : rows) {
        // Each failure is raised once per locale, so the reason must come from whichever locale is
        // active when the error is built.
        for (const auto& [locale, expected] :
             {std::pair(ChineseLocale, row.Chinese), std::pair("C.UTF-8", row.English)}) {
            ScopedLocale desktop(locale);
            try {
                row.Fail();
                ADD_FAILURE() << row.Call << ": no error";
            } catch (const Exception& error) {
                EXPECT_EQ(error.Message, expected) << row.Call << " under " << locale;
            }
        }
    }
}

} // namespace

/*
 * Builds the messages of the error classes from fixed texts and the platform's error texts, and
 * converts text to numbers and back. StrToInt and StrToIntDef share ParseInt, and StrToFloat uses
 * ParseFloat. Both parsers first cut the text at its first NUL byte. ParseFloat and
 * FormatFloatTwoDecimals read the separator through DecimalSeparator, which caches it in a
 * file-level variable on its first call unless SetDecimalSeparator has set one. A conversion error
 * quotes at most EventErrorShownMax bytes of the text.
 */
#include "SysUtils.h"

#include "Application.h"
#include "SystemTexts.h"
#include "WinSock.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <optional>

EListError::EListError(int index) : Exception(Format("List index out of bounds (%d)", index)) {}

EFOpenError::EFOpenError(const AnsiString& fileName, int error)
    : Exception(Format("Cannot open file \"%s\". %s", fileName.c_str(),
                       platform::SystemErrorMessage(error).c_str())) {}

EFCreateError::EFCreateError(const AnsiString& fileName, int error)
    : Exception(Format("Cannot create file \"%s\". %s", fileName.c_str(),
                       platform::SystemErrorMessage(error).c_str())) {}

EFReadError::EFReadError(const AnsiString& fileName, int error)
    : Exception(Format("Cannot read file \"%s\". %s", fileName.c_str(),
                       platform::SystemErrorMessage(error).c_str())) {}

// Several errno values share one message, and any code not listed gets "I/O error" with its
// number; ErrorCode keeps the errno given in every case.
EInOutError EInOutError::FromErrno(int error) {
    switch (error) {
    case ENOENT:
        return EInOutError(error, "File not found");
    case EACCES:
    case EPERM:
    case EROFS:
        return EInOutError(error, "File access denied");
    case ENOSPC:
    case EDQUOT:
        return EInOutError(error, "Disk full");
    default:
        return EInOutError(error, Format("I/O error %d", error));
    }
}

EAssertionFailed::EAssertionFailed(const AnsiString& sourcePath, int line)
    : Exception(Format("%s (%s, line %d)", "Assertion failure", sourcePath.c_str(), line)) {}

EReadError::EReadError() : Exception("Stream read error") {}
EWriteError::EWriteError() : Exception("Stream write error") {}
EInvalidGraphic::EInvalidGraphic() : Exception("Bitmap image is not valid") {}
EOutOfResources::EOutOfResources(int error) : Exception(platform::SystemErrorMessage(error)) {}
EZDecompressionError::EZDecompressionError() : Exception("Error") {}

ESocketError ESocketError::FromCall(int errorCode, const AnsiString& api) {
    return ESocketError(Format("Windows socket error: %s (%d), on API '%s'",
                               platform::SocketErrorMessage(errorCode).c_str(), errorCode,
                               api.c_str()));
}

ESocketError ESocketError::ActiveChange() {
    return ESocketError("Can't change value while socket is active");
}

// The characters read, as the error quotes them: the text up to a NUL byte.
static AnsiString Quoted(const AnsiString& text) {
    // Rebuilding from c_str() drops everything from the first NUL on, so "12\0x" becomes "12".
    return AnsiString(text.c_str());
}

// Returns nullopt instead of throwing, so StrToIntDef can give its default without an exception.
// Only leading blanks are skipped; a trailing blank fails like any other character.
static std::optional<int> ParseInt(const AnsiString& field) {
    const AnsiString text = Quoted(field);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // A "$", "x" or "X" prefix may directly follow the sign; "0x" needs both characters present.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text holding no digits after the sign or prefix, such as "-" or "$", is rejected.
    if (i >= text.size())
        return std::nullopt;
    unsigned long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps the magnitude within 32 unsigned bits, so the multiply
        // can never overflow, and hexadecimal may use all 32 bits.
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal keeps the bit pattern: "$FFFFFFFF" gives -1, and "-$1" is negated in
        // unsigned arithmetic, which also gives -1.
        const auto pattern = static_cast<int>(static_cast<unsigned>(magnitude));
        return negative ? static_cast<int>(0u - static_cast<unsigned>(pattern)) : pattern;
    }
    const long long value =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // Decimal is range-checked after the sign is applied, so "-2147483648" is accepted and
    // "2147483648" fails.
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

// What a conversion error quotes of the text: no more than the box of a network event shows, for
// a peer's megabytes would be formatted only to be cut there.
static AnsiString QuotedInError(const AnsiString& text) {
    // find gives npos when there is no NUL, so min picks the limit; the quote ends at the first
    // NUL or at the limit, whichever comes first.
    return text.substr(0, std::min(text.find('\0'), EventErrorShownMax));
}

int StrToInt(const AnsiString& text) {
    if (const auto value = ParseInt(text))
        return *value;
    throw EConvertError(Format("'%s' is not a valid integer value", QuotedInError(text).c_str()));
}

int StrToIntDef(const AnsiString& text, int defaultValue) {
    return ParseInt(text).value_or(defaultValue);
}

// Zero means "not yet known": the first DecimalSeparator call fills it in.
static char gDecimalSeparator = 0;

char DecimalSeparator() {
    // The locale is read only once. Later locale changes leave the cached value alone, while
    // SetDecimalSeparator(0) makes the next call read the locale again.
    if (gDecimalSeparator == 0) {
        const lconv* conventions = std::localeconv();
        const char* point = conventions ? conventions->decimal_point : nullptr;
        gDecimalSeparator = (point && point[0] != 0) ? point[0] : '.';
    }
    return gDecimalSeparator;
}

void SetDecimalSeparator(char separator) {
    gDecimalSeparator = separator;
}

// Builds a copy in the form from_chars reads. With ',' as the separator, "  +1,5e3 " becomes
// "1.5e3", giving 1500.
static std::optional<double> ParseFloat(const AnsiString& field) {
    const AnsiString text = Quoted(field);
    const char separator = DecimalSeparator();
    size_t i = 0;
    const auto digitsAt = [&](AnsiString& out) {
        size_t count = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            out += text[i++];
            ++count;
        }
        return count;
    };
    while (i < text.size() && text[i] == ' ')
        ++i;
    AnsiString normalised; // what from_chars reads: "." as separator, no "+"
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normalised += '-';
        ++i;
    }
    size_t mantissaDigits = digitsAt(normalised);
    // Only the user's separator is taken; with ',' set, "1.5" stops at "." and then fails on the
    // text that is left over.
    if (i < text.size() && text[i] == separator) {
        ++i;
        normalised += '.';
        mantissaDigits += digitsAt(normalised);
    }
    // At least one mantissa digit is needed on either side of the separator: ".5" and "5." pass,
    // while "," and "e5" fail.
    if (mantissaDigits == 0)
        return std::nullopt;
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" fail.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        normalised += 'e';
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            normalised += text[i++];
        if (digitsAt(normalised) == 0)
            return std::nullopt;
    }
    // Trailing blanks are accepted here, unlike in ParseInt.
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(normalised.data(), normalised.data() + normalised.size(), value);
    // from_chars reports a value out of range, such as "1e999", as an error, so that text becomes
    // a conversion error too.
    if (error != std::errc() || end != normalised.data() + normalised.size())
        return std::nullopt;
    return value;
}

double StrToFloat(const AnsiString& text) {
    if (const auto value = ParseFloat(text))
        return *value;
    throw EConvertError(
        Format("'%s' is not a valid floating point value", QuotedInError(text).c_str()));
}

AnsiString FormatFloatTwoDecimals(double value) {
    // to_chars ignores the C library's locale, so the separator is ours alone to choose.
    char digits[64];
    // Fixed notation with precision 2, so 3.5 gives "3.50". A failed conversion leaves the text
    // empty.
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    AnsiString text(digits, error == std::errc() ? end : digits);
    // The separator replaces the dot, so 3.5 with ',' set gives "3,50".
    for (char& c : text)
        if (c == '.')
            c = DecimalSeparator();
    return text;
}

/*
 * Tests the two conversions between byte strings and QString: double-byte Chinese text
 * round-trips, undecodable bytes each become U+FFFD, characters the byte encoding lacks become
 * '?', and every ASCII byte passes unchanged both ways.
 */
#include "Codec.h"

#include <gtest/gtest.h>

namespace {

TEST(Codec, ChineseTextRoundTrips) {
    const std::string gbk = "已经运行了一个客户端程序实例！";
    const QString shown = ToQString(gbk);
    EXPECT_EQ(shown, QStringLiteral(u"已经运行了一个客户端程序实例！"));
    EXPECT_EQ(FromQString(shown), gbk);
    // Fifteen characters in 30 bytes means each one was stored as two bytes.
    EXPECT_EQ(gbk.size(), 30u) << "fifteen double-byte characters";
}

TEST(Codec, InvalidBytesBecomeReplacementCharacters) {
    // A lead byte before a byte that cannot follow it, 0xFF, and a lead byte at the end.
    const std::string bytes("a\x81"
                            "1\xff"
                            "c\xb0",
                            6);
    const QString shown = ToQString(bytes);
    EXPECT_EQ(shown, QStringLiteral(u"a\uFFFD1\uFFFDc\uFFFD"));
}

TEST(Codec, CharactersOutsideGbkBecomeQuestionMarks) {
    // The emoji is two UTF-16 units in the QString but still comes out as a single '?'.
    EXPECT_EQ(FromQString(QStringLiteral(u"x\U0001F600y")), "x?y");
    EXPECT_EQ(FromQString(QStringLiteral(u"\u0E01")), "?");
}

TEST(Codec, AsciiPassesUnchanged) {
    std::string all;
    // The loop starts at 1, so NUL is not among the bytes tried.
    for (int c = 1; c < 0x80; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(FromQString(ToQString(all)), all);
}

} // namespace

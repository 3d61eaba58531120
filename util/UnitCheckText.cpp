/*
 * Builds the texts and files around answers and check results: it lists the local IPv4 addresses,
 * tells choice answers from true/false answers, writes a two-line function script that returns the
 * answer, and turns the server's check records into readable lines. Check text flows from
 * FormatCheckResults through AppendProblemCheckResult to CheckCodeToText. Every append goes
 * through AppendWithin, so a result that is cut never ends more than one byte past maxLength.
 */
#include "UnitCheckText.h"

#include "LocalAddresses.h"
#include "UnitSplit.h"

#include <algorithm>
#include <cstring>

std::unique_ptr<TStringList> GetLocalIPList() {
    auto list = std::make_unique<TStringList>();
    for (const auto& address : platform::InterfaceIPv4Addresses())
        list->Add(address);
    return list;
}

bool IsChoiceAnswer(const AnsiString& answer) {
    // An empty answer counts as a choice answer, since all_of holds over no characters; any
    // character outside A to F, in either case, rejects it.
    return std::all_of(answer.begin(), answer.end(),
                       [](char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); });
}

bool IsJudgeAnswer(const AnsiString& answer) {
    // The '\0' test is needed because strchr also matches the set's own terminator.
    return answer.size() == 1 && answer[0] != '\0' && std::strchr("01FNTYfnty", answer[0]);
}

static void WriteAnswerScript(const AnsiString& secondLine, const AnsiString& fileName,
                              AnsiString& script) {
    TStringList lines;
    lines.Add("function r=myfun");
    lines.Add(secondLine);
    // The file is saved before script is set, so when saving raises, script keeps its old value.
    lines.SaveToFile(fileName);
    script = lines.Text();
}

void MakeChoiceAnswerScript(const AnsiString& answer, const AnsiString& fileName,
                            AnsiString& script) {
    // An answer of AB gives the second line " r='AB';".
    WriteAnswerScript(" r='" + answer + "';", fileName, script);
}

void MakeJudgeAnswerScript(const AnsiString& answer, const AnsiString& fileName,
                           AnsiString& script) {
    // Only a first character among 1, T, Y, t and y gives '1'; F, N, 0 and anything else,
    // including an empty answer, give '0'.
    const bool isTrue = !answer.empty() && answer[0] != '\0' && std::strchr("1TYty", answer[0]);
    WriteAnswerScript(isTrue ? " r='1';" : " r='0';", fileName, script);
}

static const struct {
    const char* code;
    const char* text;
} kCheckCodeTexts[] = {
    {"2000", "返回参数数组的类型与标准解答不同"},
    {"2001", "返回参数sym型数组, 与标准解答维数不一致"},
    {"2002", "返回参数sym型数组与标准解答结果不完全相同"},
    {"2003", "返回参数char型数组, 与标准解答维数不一致"},
    {"2004", "返回参数char型数组, 与标准解答维数相同，但字符串不完全相同"},
    {"2005", "返回参数double型数组, 与标准解答维数不一致"},
    {"2006", "返回参数double型数组, 与标准解答之间误差较大"},
    {"2009", "返回参数, 与标准解答不相同"},
};

AnsiString CheckCodeToText(const AnsiString& token) {
    // The last character is the outcome and the rest is the check code: "20013" gives tail "3" and
    // code "2001", so the text is 第3个 followed by the 2001 text. An empty token yields 第个 with no
    // text.
    const AnsiString tail = token.empty() ? AnsiString() : token.substr(token.size() - 1);
    const AnsiString code = token.empty() ? AnsiString() : token.substr(0, token.size() - 1);
    if (tail == "0")
        return "运行出错！";
    if (tail == "+")
        return "运行结果正确！";
    AnsiString text = "第" + tail + "个";
    // The table's codes are distinct, so at most one text is appended.
    for (const auto& entry : kCheckCodeTexts)
        if (AnsiSameText(code, entry.code))
            text += entry.text;
    return text;
}

// Appends as much of the text as takes the result past maxLength, and no more; whether the result
// is still within maxLength.
static bool AppendWithin(AnsiString& result, const AnsiString& text, size_t maxLength) {
    if (result.size() > maxLength)
        return false;
    const size_t room = maxLength - result.size();
    // Example: with an 8-byte result, maxLength 10 and a 5-byte text, room is 2, so 3 bytes go in
    // and the result stands at 11, which returns false. With maxLength npos, room always covers
    // the text.
    result.append(text, 0, room < text.size() ? room + 1 : text.size());
    return result.size() <= maxLength;
}

// A record's lines after what the result holds; stops once the result is past maxLength, so that a
// record of millions of tokens builds no more than is kept.
static bool AppendProblemCheckResult(AnsiString& result, const AnsiString& record,
                                     size_t maxLength) {
    const size_t comma = record.find(',');
    const AnsiString number = comma == AnsiString::npos ? AnsiString() : record.substr(0, comma);
    // Without a comma the number is empty and the whole record is read as tokens; "3,20012 5+"
    // gives the header 第3题: and then one line per token.
    const AnsiString tokens = comma == AnsiString::npos ? record : record.substr(comma + 1);
    if (!AppendWithin(result, "第", maxLength) || !AppendWithin(result, number, maxLength) ||
        !AppendWithin(result, "题:", maxLength))
        return false;
    ForEachPiece(tokens, " ", [&](const AnsiString& token) {
        // Returning false from the callback ends the walk over the tokens.
        return AppendWithin(result, "\r\n" + CheckCodeToText(token), maxLength);
    });
    return result.size() <= maxLength;
}

AnsiString FormatProblemCheckResult(const AnsiString& record) {
    AnsiString result;
    AppendProblemCheckResult(result, record, AnsiString::npos);
    return result;
}

AnsiString FormatCheckResults(const AnsiString& payload, size_t maxLength) {
    AnsiString result;
    bool first = true;
    ForEachPiece(payload, ";", [&](const AnsiString& record) {
        // first keeps a separator from leading the result, so records are joined by CRLF only
        // between them.
        if (!first && !AppendWithin(result, "\r\n", maxLength))
            return false;
        first = false;
        return AppendProblemCheckResult(result, record, maxLength);
    });
    return result;
}

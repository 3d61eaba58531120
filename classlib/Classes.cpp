/*
 * Keeps an ordered list of lines in a vector, with index checks that raise EListError. Text joins
 * the items with CR LF, and SetText splits a text back into items in two passes over ItemEnd.
 * LoadFromFile reads the whole file before calling SetText, and SaveToFile writes Text in one
 * call. Lookups by item or by name scan from the front and ignore letter case through
 * AnsiSameText. OpenFileToRead opens files for the loader and refuses folders.
 */
#include "Classes.h"

#include "SysUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

// Valid indexes run from 0 to Count-1, so on an empty list every index raises.
void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(index);
}

const AnsiString& TStringList::Strings(int index) const {
    CheckIndex(index);
    return FItems[index];
}

void TStringList::SetStrings(int index, const AnsiString& item) {
    CheckIndex(index);
    FItems[index] = item;
}

// Unlike the other index checks, index == Count is allowed here and appends the item.
void TStringList::Insert(int index, const AnsiString& item) {
    if (index < 0 || index > Count())
        throw EListError(index);
    FItems.insert(FItems.begin() + index, item);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

// The exact size is reserved first, each item plus its two break bytes: {"a","bc"} gives
// "a\r\nbc\r\n", 7 bytes. An empty list gives an empty text.
AnsiString TStringList::Text() const {
    size_t size = 0;
    for (const auto& item : FItems)
        size += item.size() + 2;
    AnsiString text;
    text.reserve(size);
    for (const auto& item : FItems) {
        text += item;
        text += "\r\n";
    }
    return text;
}

// Each item's end: the index after its CR LF, lone CR or lone LF, or end.
static size_t ItemEnd(const AnsiString& text, size_t start, size_t end, size_t& stop) {
    // stop ends on the first CR or LF and is the end of the item's own bytes. For "a\r\nb" from 0,
    // stop is 1 and the next start is 3. LF then CR is two breaks: "\n\r" yields two empty items.
    stop = start;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n')
        ++stop;
    size_t next = stop;
    if (next < end && text[next] == '\r') {
        ++next;
        if (next < end && text[next] == '\n')
            ++next;
    } else if (next < end) {
        ++next; // a lone LF
    }
    return next;
}

// The items are counted first and built into a list of that size, which then replaces the old
// one: a text of millions of lines neither doubles its list while it grows nor leaves a large
// list's room behind when a small text follows.
void TStringList::SetText(const AnsiString& text, size_t maxCount) {
    // find gives npos when there is no NUL, so min then picks the whole size.
    const size_t end = std::min(text.find('\0'), text.size());
    size_t count = 0;
    size_t stop = 0;
    // The loop stops once start reaches end, so a final break adds no empty item: "a\r\n" is one
    // item and "" is none. It also stops at maxCount without scanning the rest.
    for (size_t start = 0; start < end && count < maxCount; start = ItemEnd(text, start, end, stop))
        ++count;
    std::vector<AnsiString> items;
    items.reserve(count);
    // The second pass builds exactly the counted items, cutting each at stop rather than at next
    // so that its break is left out.
    for (size_t start = 0; items.size() < count;) {
        const size_t next = ItemEnd(text, start, end, stop);
        items.emplace_back(text, start, stop - start);
        start = next;
    }
    // After the swap the old items belong to the local vector, and its room is freed when the
    // function returns.
    FItems.swap(items);
}

platform::TFileHandle OpenFileToRead(const AnsiString& fileName) {
    // errno is read right after the failed open, before any other call can change it.
    platform::TFileHandle file(platform::OpenFile(fileName, "rb"));
    if (!file)
        throw EFOpenError(fileName, errno);
    struct stat info {};
    // A failing fstat is not an error here; only a folder is refused, with EISDIR as its reason.
    if (::fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode))
        throw EFOpenError(fileName, EISDIR);
    return file;
}

void TStringList::LoadFromFile(const AnsiString& fileName) {
    const platform::TFileHandle file = OpenFileToRead(fileName);
    AnsiString content;
    char block[65536];
    // The file is read in 64 KiB blocks until fread returns 0, which happens both at end of file
    // and on error.
    for (size_t count; (count = std::fread(block, 1, sizeof block, file.get())) > 0;)
        content.append(block, count);
    // ferror tells an error from end of file. The list is replaced only after the whole read
    // succeeds.
    if (std::ferror(file.get()))
        throw EFReadError(fileName, errno);
    SetText(content);
}

void TStringList::SaveToFile(const AnsiString& fileName) const {
    std::FILE* file = platform::OpenFile(fileName, "wb");
    if (!file)
        throw EFCreateError(fileName, errno);
    const AnsiString text = Text();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed before any raise, even after a short write. Its close result counts as
    // well, since buffered bytes can still fail to reach the file there.
    if (platform::CloseFile(file) != 0 || !written)
        throw EWriteError();
}

int TStringList::IndexOf(const AnsiString& item) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(FItems[i], item))
            return i;
    return -1;
}

// A line without "=" has an empty name. "a=b=c" has the name "a".
AnsiString TStringList::Names(int index) const {
    const AnsiString& line = Strings(index);
    const size_t equals = line.find('=');
    return equals == AnsiString::npos ? AnsiString() : line.substr(0, equals);
}

int TStringList::IndexOfName(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i) {
        const size_t equals = FItems[i].find('=');
        if (equals != AnsiString::npos && AnsiSameText(FItems[i].substr(0, equals), name))
            return i;
    }
    return -1;
}

AnsiString TStringList::Values(const AnsiString& name) const {
    const int index = IndexOfName(name);
    if (index < 0)
        return AnsiString();
    // The value is everything after the first "=", so "a=b=c" gives "b=c". A missing name gives
    // the same empty text as an empty value.
    return FItems[index].substr(FItems[index].find('=') + 1);
}

void TStringList::SetValue(const AnsiString& name, const AnsiString& value) {
    // Only the first line with a matching name is replaced or deleted. A replaced line takes the
    // name as spelled in this call.
    const int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
    } else if (index >= 0) {
        FItems[index] = name + "=" + value;
    } else {
        Add(name + "=" + value);
    }
}

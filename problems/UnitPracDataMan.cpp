/*
 * Items checks the index before returning an owned record. LoadFromFile inflates the file into
 * Stream, reads the count field and then that many records; a count of 0 or less reads none.
 */
#include "UnitPracDataMan.h"

#include "SysUtils.h"

TPracDataItem& TPracDataManage::Items(int index) {
    if (index < 0 || index >= Count())
        throw EListError(index);
    return *FItems[static_cast<std::size_t>(index)];
}

const TPracDataItem& TPracDataManage::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(index);
    return *FItems[static_cast<std::size_t>(index)];
}

void TPracDataManage::LoadFromFile(const AnsiString& fileName) {
    Stream.Rewind();
    Stream.LoadFromFile(fileName);
    Stream.Rewind();
    const int count = Stream.ReadInteger();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TPracDataItem>();
        item->LoadFromStream(Stream);
        FItems.push_back(std::move(item));
        // Returns the pages of the record just read to Stream's budget before the next record is
        // read.
        Stream.ReleaseRead();
    }
}

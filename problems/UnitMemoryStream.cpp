/*
 * Keeps the stream's bytes in one BigBlock that grows to at least twice its size, starting at 64
 * KiB, as bytes are appended. The pages before the read position can be given back early, and
 * FReleased marks how far that has gone.
 */
#include "UnitMemoryStream.h"

#include "UnitBigBlock.h"

#include <algorithm>
#include <cstring>
#include <utility>

TMemoryStream::~TMemoryStream() {
    BigBlock::Free(FData, FCapacity);
}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& other) noexcept {
    // The local takes over the old block and frees it when it leaves scope; other is left empty.
    TMemoryStream released(std::move(*this));
    Swap(other);
    return *this;
}

void TMemoryStream::Assign(std::string_view bytes) {
    TMemoryStream fresh;
    if (!bytes.empty()) {
        std::memcpy(fresh.Reserve(bytes.size()), bytes.data(), bytes.size());
        fresh.Extend(bytes.size());
    }
    Swap(fresh);
    // Swap gave fresh the old position; taking it back leaves the position unchanged.
    Position = fresh.Position;
}

void TMemoryStream::Swap(TMemoryStream& other) noexcept {
    std::swap(Position, other.Position);
    std::swap(FData, other.FData);
    std::swap(FSize, other.FSize);
    std::swap(FCapacity, other.FCapacity);
    std::swap(FReleased, other.FReleased);
}

std::size_t TMemoryStream::ReleaseRead() {
    const std::size_t end = BigBlock::ReleasePages(FData, FReleased, std::min(Position, FSize));
    const std::size_t released = end - FReleased;
    FReleased = end;
    return released;
}

char* TMemoryStream::Reserve(std::size_t count) {
    if (count > FCapacity - FSize) {
        constexpr std::size_t FirstCapacity = 64 * 1024;
        // For example, size 60 KiB of a 64 KiB capacity and count 10 KiB give max(70, 128, 64) =
        // 128 KiB.
        const std::size_t capacity = std::max({FSize + count, FCapacity * 2, FirstCapacity});
        FData = static_cast<char*>(BigBlock::Resize(FData, FCapacity, capacity));
        FCapacity = capacity;
    }
    return FData + FSize;
}

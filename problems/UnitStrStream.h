// The problem-file reader: loads and inflates a file, then reads its length-prefixed fields
// (Integer, Real, Text, Line list) and BMP pictures front to back.
#pragma once

#include "AnsiString.h"
#include "Classes.h"
#include "UnitBmpReader.h"
#include "UnitZStream.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

// The memory one problem file's load may hold: its inflated text, then its records and their
// pictures, the text of each record read given back once it is read. A few bytes of a damaged or
// hostile file can inflate without end, declare pictures of a hundred megabytes or millions of
// tiny records; the load then stops with the system's text for lack of memory. Real sets hold
// far less: a hundred 1920 x 1080 screenshots take 600 MiB.
//
// A quarter of the machine's memory: the main window's set and the browser's may each hold
// their budget at once and leave half the memory to the system and the student's programs.
inline constexpr std::uint64_t LoadShareDivisor = 4;
// Never less than the one budget every machine had before, so no machine loads less.
inline constexpr std::size_t LeastLoadBytes = std::size_t{512} * 1024 * 1024;
// Never more: a hostile file can make a load take and decode its whole budget, and three times
// the largest real set is room enough on any machine.
inline constexpr std::size_t MostLoadBytes = std::size_t{2} * 1024 * 1024 * 1024;

// The budget of a load on a machine with the given physical memory.
std::size_t LoadBudget(std::uint64_t physicalBytes);
// The budget of a load on this machine.
std::size_t MachineLoadBudget();

class TMyStrStream {
public:
    // budget: the memory each load may hold, its text included.
    explicit TMyStrStream(std::size_t budget = MachineLoadBudget())
        : FBudget(budget), FBytesLeft(budget) {}

    // The inflated text and the read position.
    TMemoryStream Buffer;

    // Inflates the file, read a piece at a time, into the text, which replaces what the reader
    // held (released before inflating), position 0. Raises EFOpenError when the file cannot be
    // opened or is a folder, EFReadError when it cannot be read, EZDecompressionError when it
    // does not inflate or its text would pass the budget; the reader then holds no text.
    void LoadFromFile(const AnsiString& fileName);
    // Sets the position to 0.
    void Rewind() { Buffer.Position = 0; }

    // Takes bytes from what the loaded text leaves of the budget; raises EOutOfResources with
    // the system's text for lack of memory when fewer are left. The fields read below take
    // theirs themselves.
    void Spend(std::size_t bytes);
    // Gives the memory of the text read so far back to the system, and to the budget: what the
    // records need of it they hold as their own.
    void ReleaseRead() { FBytesLeft += Buffer.ReleaseRead(); }

    // Each consumes exactly its field; a length or value that is not a number raises
    // EConvertError, and a body running past the end of the text takes the rest. Texts, line
    // lists and pictures take their memory as Spend does.
    int ReadInteger();
    double ReadFloat();
    AnsiString ReadString();
    // Empties list, then adds the lines of the field.
    void ReadStrings(TStringList& list);
    // Consumes one BMP picture and decodes it into bitmap (empty when the text has ended).
    // Raises EInvalidGraphic, EReadError or EOutOfResources.
    void ReadBitmap(QImage& bitmap);

private:
    std::size_t FBudget;
    std::size_t FBytesLeft;

    // The body of a field whose length prefix is prefixWidth characters wide.
    AnsiString ReadField(std::size_t prefixWidth);
    // The next count bytes, or what is left when fewer are.
    AnsiString Take(std::size_t count);
};

/*
 * Converts container parts between natural byte order and the stored order of their ten pieces.
 * PieceOf computes where a piece lies, and MapEntryIndex gives the sequence in which pieces are
 * stored. Both directions walk that same sequence, so one undoes the other as long as the length
 * is the same.
 */
#include "EBookLib/EBookPieces.h"

#include "EBookLib/EBookFile.h"
#include "EBookLib/EntryOrder.h"

#include <cstring>
#include <vector>

namespace ebookpieces
{

namespace
{

Piece PieceOf(size_t length, int32_t index)
{
    // The remainder goes to piece 9: for 37 bytes, pieces 0 to 8 hold 3 bytes each and piece 9
    // starts at 27 with 10. Below ten bytes, piece 9 holds everything.
    size_t piece = length / 10;
    size_t rest = length % 10;
    return Piece{static_cast<size_t>(index) * piece, index == 9 ? piece + rest : piece};
}

// Copies the pieces between natural order and the stored form, one way or the other.
void CopyPieces(const unsigned char *from, size_t length, unsigned char *to, bool toStored)
{
    std::vector<int32_t> order = MapEntryIndex(static_cast<int64_t>(length), 10);
    // Running place on the stored side. It has to be summed up, because piece 9 can be longer than
    // the others and shifts whatever is stored after it.
    size_t at = 0;
    for (int32_t index : order)
    {
        Piece piece = PieceOf(length, index);
        if (piece.length)
        {
            if (toStored)
                std::memcpy(to + at, from + piece.start, piece.length);
            else
                std::memcpy(to + piece.start, from + at, piece.length);
        }
        at += piece.length;
    }
}

} // namespace

Piece StoredPiece(size_t length, int i)
{
    std::vector<int32_t> order = MapEntryIndex(static_cast<int64_t>(length), 10);
    return PieceOf(length, order[static_cast<size_t>(i)]);
}

void ToStoredForm(const unsigned char *natural, size_t length, unsigned char *stored)
{
    CopyPieces(natural, length, stored, true);
}

void ToNaturalOrder(const unsigned char *stored, size_t length, unsigned char *natural)
{
    CopyPieces(stored, length, natural, false);
}

bool ReadStoredForm(ebookfile::FileCursor *file, unsigned char *natural, size_t length)
{
    // The pieces lie one after another in the file; one scattered read puts each at its natural place.
    std::vector<int32_t> order = MapEntryIndex(static_cast<int64_t>(length), 10);
    std::vector<platform::File::Span> spans;
    spans.reserve(order.size());
    size_t total = 0;
    for (int32_t index : order)
    {
        Piece piece = PieceOf(length, index);
        spans.push_back({natural + piece.start, piece.length});
        total += piece.length;
    }
    if (file->position < 0 || !file->file.ReadScatteredAt(static_cast<uint64_t>(file->position), spans.data(),
                                                          spans.size()))
        return false;
    // Moved only after a complete read, so a failed call leaves the position as it was.
    file->position += static_cast<int64_t>(total);
    return true;
}

} // namespace ebookpieces

#pragma once

// The stored piece order of container parts: a part of L bytes is cut into ten pieces (nine of L div 10
// bytes, the last one also holding the L mod 10 rest) and stored in the order MapEntryIndex(L, 10).

#include <cstddef>
#include <cstdint>

namespace ebookfile
{
struct FileCursor;
}

namespace ebookpieces
{

struct Piece
{
    size_t start; // where the piece lies in natural order
    size_t length;
};

// The piece stored at place i (0 to 9) of a part of the given length.
Piece StoredPiece(size_t length, int i);

// Natural order to stored form and back, between two buffers of length bytes.
void ToStoredForm(const unsigned char *natural, size_t length, unsigned char *stored);
void ToNaturalOrder(const unsigned char *stored, size_t length, unsigned char *natural);

// Reads the stored form of length bytes from the file's position straight into natural order, with
// ten reads. False on a short read.
bool ReadStoredForm(ebookfile::FileCursor *file, unsigned char *natural, size_t length);

} // namespace ebookpieces

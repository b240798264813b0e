#pragma once

// Linearized ("fast web view") writing of PDF files. MuPDF 1.21's own linearized writer produces hint
// tables and cross-reference entries that other readers reject, so the engine writes the document
// plainly and qpdf's library lays it out again, linearized, in the same process.

#include <cstddef>
#include <functional>
#include <vector>

namespace pdfengine
{

// The complete PDF file of length bytes at data, rewritten linearized: the same objects and streams
// (stream data is copied as it is, neither decoded nor compressed again), renumbered in the linearized
// order. Raises CPdfError when the bytes are not a PDF file qpdf can read, and with the memory class
// when memory runs out.
std::vector<unsigned char> Linearize(const unsigned char *data, size_t length);

// The same, handed to write piece by piece, front to back, rather than gathered in memory. An exception
// that write raises ends the linearizing and reaches the caller as it was raised.
void LinearizeTo(const unsigned char *data, size_t length,
                 const std::function<void(const unsigned char *, size_t)> &write);

} // namespace pdfengine

#pragma once

#include <QString>

#include <optional>

// The files of a container book: its base file "<id>.ebk" and the numbered part files "<id>.ebk.part<n>"
// (1 to 9) beside it, each fetched from the book's address with the file's kind and number at its end
// ("part=ebk&partindex=1", "part=part&partindex=<n>").
namespace ContainerParts
{

inline constexpr int kLastPart = 9;

// One file of the container and the address it comes from.
struct PartFile
{
    QString file;
    QString url;
    int part = 0;
};

// The file after the one just fetched, walking from the base file through the parts; none after the last.
std::optional<PartFile> nextInOrder(const QString &file, const QString &url);
// The part of the number, in place of the file just fetched (the base file or another part).
PartFile listed(const QString &file, const QString &url, int number);
// A file of the container before this part (its base file or an earlier part) is on disk: the book is
// not without every byte when this part fails.
bool earlierFileHere(const QString &file);

} // namespace ContainerParts

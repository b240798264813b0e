#pragma once

// The binary form of extend data, as it travels in files, database fields and server requests and
// replies. All integers are 32-bit little-endian.
//
//   current form   999, 3, length of the records, then the records: item id (4), base type (1),
//                  length (4), then the value bytes or the records of a section's children;
//   old form       no header; a record is item id (4), length (4), value or children, and the data-item
//                  dictionary says which ids are sections;
//   zip form       122, 105, 112 ("zip"), then the length of the current-form block it carries (4), the
//                  length of its zlib stream (4) and the zlib stream. The tag alone carries no items.
//
// Readers raise CThrow(-1 or the provider's error code, text) on anything they cannot read; items they
// appended before the error stay in the target array, which the caller releases. Every length is checked
// against what remains before it sizes anything, values and blocks are bounded by the item limit and
// nesting by the depth limit (ExtendDataLimits.h).

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/ExtendData.h"

class CDataProvider;
class CDataReceiver;

namespace extenddata
{
inline constexpr std::int32_t kBlockMarker = 999;
inline constexpr std::int32_t kBlockVersion = 3;
inline constexpr std::int32_t kZipTag[3] = {'z', 'i', 'p'};
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kRecordHeadSize = 9;
} // namespace extenddata

// Appends the records of the items to the buffer; an empty buffer gets the 12-byte header first, whose
// length covers the records written by this call. Sections are written with their children (the section
// is locked meanwhile).
void SerializeToBuffer(const CExtendDataArray &items, std::vector<unsigned char> &buffer);
// The children of a section as one block with header (no records for a simple item).
std::vector<unsigned char> SerializeChildren(CExtendData *section);
// The zip form of the items: the tag, then their current-form block compressed.
std::vector<unsigned char> SerializeCompressed(const CExtendDataArray &items);

// Reads a memory block of any form; the form is told by its first twelve bytes.
void ParseVersioned(const void *bytes, std::size_t length, CExtendDataArray &items);
// Reads a stream of any form from the provider's current position; nothing when it has no data.
void ParseFromProvider(CDataProvider &provider, CExtendDataArray &items);
// Writes the zip form of the items to the receiver; raises CThrow with the receiver's text when it fails.
void WriteZipTag(const CExtendDataArray &items, CDataReceiver &receiver);
// Reads an extend-data file (opened with shared reading, writing denied).
void LoadFromFile(const std::string &path, CExtendDataArray &items);

// Database fields hold one current-form block whose single record is the saved section. The server layer
// installs the channel that reaches them; without one the field functions fail.
struct FieldDataChannel
{
    // An opened provider of the field's content, with a reference for the caller; null with a reason.
    CDataProvider *(*openProvider)(const std::string &desktopsKey, const std::string &desktopID, const std::string &sql,
                                   const std::string &dataSourceID, std::string &error) = nullptr;
    // An opened receiver that uploads byteCount bytes into the field, with a reference for the caller; its
    // Close sends them and answers the server's result. Null with a reason.
    CDataReceiver *(*openReceiver)(const std::string &desktopsKey, const std::string &desktopID, const std::string &sql,
                                   std::int32_t byteCount, const std::string &dataSourceID,
                                   std::string &error) = nullptr;
};
void SetFieldDataChannel(const FieldDataChannel &channel);

// The section a field holds, with a reference for the caller; null when the field cannot be read or its
// first item is not a section.
CExtendDataSection *LoadExtendDataFromField(const std::string &desktopsKey, const std::string &desktopID,
                                            const std::string &sql, const std::string &dataSourceID);

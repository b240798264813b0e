#pragma once

// The byte layout the forms runtime and its server pages exchange: a request block (12-byte header of
// 999, version and length, then serialised extend data) and what a page answers: a reply block of the
// same layout, and for record pages a record stream after it (start mark, field list block, one mark
// before each record of length-prefixed values, end mark). The stand-in forms service and the tests'
// loopback forms server both speak it through these functions.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BaseLib/Core/RefPtr.h"

class CExtendDataSection;

namespace formsprotocol
{
// A field of a record stream: its name and type letter ('N' numbers, 'C' texts, 'D' dates).
using StreamField = std::pair<std::string, char>;
// One record's values, null as std::nullopt.
using FieldValues = std::vector<std::optional<std::string>>;

// The length of the request block at the start of a body; bytes after it were sent behind the block.
std::size_t RequestBlockSize(const std::string &body);
// The request block of a body as a root section (20015); an unreadable block gives an empty section.
RefPtr<CExtendDataSection> ParseRequestBlock(const std::string &body);

// A new root section (20015) for a reply.
RefPtr<CExtendDataSection> NewReply();
// A reply carrying an error text, which the client reports as the page's failure.
RefPtr<CExtendDataSection> ErrorReply(const std::string &message);
// The reply block of a section; a null section gives a block of length 0.
std::string ReplyBytes(CExtendDataSection *root);
std::string EmptyReplyBlock();

std::string FieldListBlock(const std::vector<StreamField> &fields);
std::string StreamRecord(const FieldValues &values);
std::string RecordStream(const std::vector<StreamField> &fields, const std::vector<FieldValues> &records);
} // namespace formsprotocol

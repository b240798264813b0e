/*
 * Writes byte sequences by hand, generates random item trees and renders trees as text, so that
 * the binary form can be checked against an independent spelling of it. A ByteBlock collects bytes
 * through calls that return the block itself, and Record, Header and the old-form writer are built
 * on it. RandomTree fills a section recursively from one seeded generator, so the order of its
 * draws decides the tree. Describe and DescribeChildren call each other to walk a tree, and two
 * trees match when their texts match.
 */
#include "tests/BaseLib/Core/ExtendDataTrees.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"

#include <cstdio>

namespace coretest
{

ByteBlock &ByteBlock::I(std::int32_t value)
{
    // The shifts work on an unsigned copy, so negative numbers come out in two's complement: -2
    // becomes 0xFFFFFFFE and is stored as FE FF FF FF, lowest byte first on any host.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<unsigned char>(bits >> shift));
    return *this;
}

ByteBlock &ByteBlock::B(unsigned char value)
{
    m_bytes.push_back(value);
    return *this;
}

ByteBlock &ByteBlock::Text(const std::string &text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

ByteBlock &ByteBlock::Append(const std::vector<unsigned char> &bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteBlock Record(std::int32_t id, unsigned char type, const std::vector<unsigned char> &value)
{
    ByteBlock block;
    // The length counts the value alone, so a record takes 9 + value.size() bytes: 4 for the id, 1
    // for the type, 4 for the length.
    block.I(id).B(type).I(static_cast<std::int32_t>(value.size())).Append(value);
    return block;
}

// Three four-byte integers, twelve bytes in all, with no type byte between them. The length is
// written as given, so a caller can also state one that does not match what follows.
std::vector<unsigned char> Header(std::int32_t length)
{
    return ByteBlock().I(999).I(3).I(length).Bytes();
}

namespace
{
const int kSectionIds[] = {DataItem::RollbackData, DataItem::FieldValueSection, DataItem::RootSection};
} // namespace

// The same seed and limits give the same tree. A second call on the same object goes on with the
// generator's sequence and so builds a different one.
RefPtr<CExtendDataSection> RandomTree::Make(int maxDepth, int maxChildren)
{
    auto root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    Fill(root.Get(), maxDepth, maxChildren);
    return root;
}

std::string RandomTree::Bytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(m_random() & 0xFF);
    return bytes;
}

void RandomTree::Fill(CExtendData *section, int depth, int maxChildren)
{
    // Gives 0 to maxChildren, both included, so empty sections occur. maxChildren must not be
    // negative: -1 would make the divisor zero.
    const int count = static_cast<int>(m_random() % static_cast<unsigned>(maxChildren + 1));
    for (int i = 0; i < count; ++i)
    {
        const int kind = static_cast<int>(m_random() % 10);
        switch (kind)
        {
        case 0:
            section->AddCharItem(DataItem::charData, Bytes(1)[0]);
            break;
        case 1: {
            CExtendData *item = section->AddEmptyItem(DataItem::int1Data);
            item->SetInt1Value(static_cast<signed char>(m_random()));
            break;
        }
        case 2:
            section->AddInt4Item(DataItem::int4Data, static_cast<int>(m_random()));
            break;
        case 3:
            section->AddReal4Item(DataItem::real4Data, static_cast<float>(m_random() % 100000) / 7.0f);
            break;
        case 4:
            section->AddReal8Item(DataItem::real8Data, static_cast<double>(m_random()) / 3.0);
            break;
        case 5: {
            const std::string text = Bytes(m_random() % 40);
            // The size is passed along because the random text may hold zero bytes, which would
            // otherwise end it early; it may also be empty.
            section->AddStringItem(DataItem::stringData, text.data(), static_cast<int>(text.size()));
            break;
        }
        case 6:
            section->AddBoolItem(DataItem::boolData, static_cast<unsigned char>(m_random() & 1));
            break;
        case 7: {
            const std::string bytes = Bytes(m_random() % 300);
            section->AddBinaryItem(DataItem::longBinaryData, bytes.data(), static_cast<int>(bytes.size()));
            break;
        }
        case 8: {
            CExtendData *item = section->AddEmptyItem(DataItem::xmlData);
            item->SetXmlText("<a x=\"1\">\xD6\xD0</a>");
            break;
        }
        // Kind 9 nests a section while depth is left. At depth 0 it adds nothing, which ends the
        // recursion and leaves the section with fewer than count children.
        default:
            if (depth > 0)
                Fill(section->AddSection(kSectionIds[m_random() % 3]), depth - 1, maxChildren);
            break;
        }
    }
}

// A leaf with id 5, base type 3 and the bytes 01 FF gives "5:3[01ff]". A null value pointer gives
// empty brackets, just as a value of length zero does.
std::string Describe(CExtendData *item)
{
    std::string text = std::to_string(item->GetID()) + ":";
    if (item->AsSection() != nullptr)
        return text + "60{" + DescribeChildren(item) + "}";
    text += std::to_string(item->GetBaseType()) + "[";
    const unsigned char *value = item->GetValueData();
    for (int i = 0; i < item->GetValueLength() && value != nullptr; ++i)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", value[i]);
        text += hex;
    }
    return text + "]";
}

std::string DescribeChildren(CExtendData *section)
{
    std::string text;
    const int count = section->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        auto child = AdoptRef(section->GetChildAt(i));
        text += (i == 0 ? "" : ",") + Describe(child);
    }
    return text;
}

// Joins the items with commas just as DescribeChildren does, so an array can be compared directly
// with the children of a section.
std::string DescribeArray(const CExtendDataArray &items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : ",") + Describe(items[i].Get());
    return text;
}

namespace
{
// Each child becomes id, length and value, with no type byte. A section holding one four-byte
// integer has 12 bytes of content (4 + 4 + 4) and takes 20 with its own id and length.
void AppendOld(ByteBlock &block, CExtendData *section)
{
    const int count = section->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        auto child = AdoptRef(section->GetChildAt(i));
        block.I(child->GetID());
        if (child->AsSection() != nullptr)
        {
            // The nested children go into a block of their own first, because their total length
            // has to be written ahead of them.
            ByteBlock inner;
            AppendOld(inner, child);
            block.I(static_cast<std::int32_t>(inner.Size())).Append(inner.Bytes());
        }
        else
        {
            const unsigned char *value = child->GetValueData();
            block.I(child->GetValueLength());
            if (value != nullptr)
                block.Append(std::vector<unsigned char>(value, value + child->GetValueLength()));
        }
    }
}
} // namespace

// Covers the children only: neither the id of the given section nor a header is written.
std::vector<unsigned char> OldForm(CExtendData *section)
{
    ByteBlock block;
    AppendOld(block, section);
    return block.Bytes();
}

} // namespace coretest

#pragma once

// Requests to the forms service's pages as the forms runtime sends them, and what their replies say,
// for the tests over either database. Texts are the clients' GBK.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "service/forms/FormsPages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class PageCalls
{
public:
    explicit PageCalls(formsservice::FormsPages &pages) : m_pages(pages) {}

    // The reply block of a page and the bytes after it.
    RefPtr<CExtendDataSection> Call(const std::string &page, CExtendDataSection *block, std::string *tail = nullptr,
                                    const std::string &sent = std::string())
    {
        const formsservice::PageAnswer answer = m_pages.Answer(page, formsprotocol::ReplyBytes(block) + sent);
        EXPECT_EQ(answer.status, 200) << page;
        m_lastNote = answer.note;
        if (tail != nullptr)
            *tail = answer.body.substr(formsprotocol::RequestBlockSize(answer.body));
        return formsprotocol::ParseRequestBlock(answer.body);
    }
    static std::string Error(CExtendDataSection *reply) { return reply->GetString(DataItem::errorMessage); }
    // The request log's note of the last call.
    const std::string &LastNote() const { return m_lastNote; }

    // A change of one field of a book, with the value the client read when there is one.
    RefPtr<CExtendDataSection> Update(const std::string &condition, const std::string &field, const std::string &value,
                                      const char *read = nullptr)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::dataDictionaryID, "DD_BOOKS");
        CExtendDataSection *entry =
            block->AddSection(DataItem::FieldValueSection)->AddSection(DataItem::FieldValueSection);
        entry->AddStringItem(DataItem::fieldName, field.c_str());
        entry->AddCharItem(DataItem::parameterType, 2);
        entry->AddStringItem(DataItem::fieldValue, value.c_str());
        if (read != nullptr)
            entry->AddStringItem(DataItem::oldValue, read);
        block->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        return Call("system/Form/UpdateForm.aspx", block.Get());
    }

    // A new book with the given fields.
    RefPtr<CExtendDataSection> Add(const std::vector<std::pair<std::string, std::string>> &fields)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::dataDictionaryID, "DD_BOOKS");
        CExtendDataSection *values = block->AddSection(DataItem::FieldValueSection);
        for (const auto &[name, value] : fields)
        {
            CExtendDataSection *entry = values->AddSection(DataItem::FieldValueSection);
            entry->AddStringItem(DataItem::fieldName, name.c_str());
            entry->AddStringItem(DataItem::fieldValue, value.c_str());
        }
        return Call("system/Form/AddForm.aspx", block.Get());
    }

    // A field's value in a form request: a text, or bytes when binary.
    struct Value
    {
        std::string field;
        std::string value;
        bool binary = false;
    };
    // A program flow's computed update of a dictionary's records by a condition, or (computed false) the same
    // request without the flow's mark; the page is "system/Form/AddForm.aspx" for a new record instead.
    RefPtr<CExtendDataSection> FormRequest(const std::string &page, const std::string &dictionary,
                                           const std::vector<Value> &values, const std::string &condition = {},
                                           bool computed = true)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::dataDictionaryID, dictionary.c_str());
        if (computed)
            block->AddEmptyItem(DataItem::operationType)->SetInt1Value(2);
        CExtendDataSection *fields = block->AddSection(DataItem::FieldValueSection);
        for (const Value &value : values)
        {
            CExtendDataSection *entry = fields->AddSection(DataItem::FieldValueSection);
            entry->AddStringItem(DataItem::fieldName, value.field.c_str());
            entry->AddEmptyItem(DataItem::parameterType)->SetInt1Value(value.binary ? 0 : 2);
            if (value.binary)
                entry->AddBinaryItem(DataItem::fieldValue, value.value.data(), static_cast<int>(value.value.size()));
            else
                entry->AddStringItem(DataItem::fieldValue, value.value.c_str());
        }
        if (!condition.empty())
            block->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        return Call(page, block.Get());
    }

    RefPtr<CExtendDataSection> Delete(const std::string &condition)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::dataDictionaryID, "DD_BOOKS");
        block->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        return Call("system/Form/DeleteForm.aspx", block.Get());
    }

    // A rich-text box's save: the RUID its form read (none for an empty box), its markup and the pictures
    // it shows; the reply's htmlRUID names the stored content.
    RefPtr<CExtendDataSection> SaveContent(const std::string &read, const std::string &content,
                                           const std::string &pictures = std::string(), int claimed = -2)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        if (!read.empty())
            block->AddStringItem(DataItem::RUID, read.c_str());
        block->AddInt4Item(DataItem::fileSize, claimed == -2 ? static_cast<int>(content.size()) : claimed);
        if (!pictures.empty())
            block->AddSection(71004)->AddStringItem(DataItem::stringData, pictures.c_str());
        return Call("system/DataSource/SaveHtmlContent.aspx", block.Get(), nullptr, content);
    }

private:
    formsservice::FormsPages &m_pages;
    std::string m_lastNote;
};

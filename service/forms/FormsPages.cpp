#include "service/forms/FormsPages.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormUpdateKinds.h"
#include "BaseLib/HtmlDOM/RichTextMarkup.h"
#include "Platform/CodePage.h"
#include "service/forms/RecordConditions.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace formsservice
{
namespace
{
const char kExecuteNonQuery[] = "system/datasource/executenonquery.aspx";
const char kExecTrans[] = "system/datasource/exectrans.aspx";
const char kExecuteScalar[] = "system/datasource/executescalar.aspx";
const char kSelectRecordSet[] = "system/datasource/selectrecordset.aspx";
const char kGridPage[] = "system/datasource/getdatagridctrlresult.aspx";
const char kAddForm[] = "system/form/addform.aspx";
const char kUpdateForm[] = "system/form/updateform.aspx";
const char kDeleteForm[] = "system/form/deleteform.aspx";
const char kTableStruct[] = "system/datasource/gettablestruct.aspx";
const char kNewRecordID[] = "generateruid.aspx";
const char kShowSwitch[] = "system/datasource/showswitch.aspx";
const char kSaveAttachContent[] = "system/datasource/saveattachcontent.aspx";
const char kPreUploadAttachFile[] = "system/datasource/preuploadattachfile.aspx";
const char kSaveHtmlContent[] = "system/datasource/savehtmlcontent.aspx";
const char kDownloadHtmlContent[] = "system/datasource/downloadhtmlcontent.aspx";
const char kUploadImage[] = "system/datasource/uploadimage.aspx";
const char kDownloadImage[] = "system/datasource/downloadimage.aspx";
constexpr int kImageListSection = 71004;
constexpr int kFileSection = 22004;

// The grid's paging section and its items: page number (from 0) and page size or total.
constexpr int kPagingSection = 72402;
constexpr int kPageNumber = 52403;
constexpr int kDefaultPageSize = 10;
constexpr int kLargestPageSize = 1000;

// The grid's paging items belong to the grid control's data type; a service without the form side
// registers the two it answers with, under the same names the form side gives them.
void RegisterGridPagingItems()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DataItemInfo known;
        if (LookupItemInfo(kPageNumber, known) == 0)
            return;
        CExtendDataDictionarySection *type = FindControlDataType("HtmlDataGridCtrl");
        if (type == nullptr)
            type = RegisterControlDataType("HtmlDataGridCtrl", 52401, 52450, 72401, 72450);
        if (type == nullptr)
            return;
        AddItem(type, kPageNumber, "pageNo", BaseType::Int4);
        AddSectionItem(type, kPagingSection, "PageSection");
    });
}

bool EndsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// GBK from the client to UTF-8 for the database; false when the bytes are not GBK.
bool ToDatabase(const std::string &gbk, std::string &utf8)
{
    return platform::AnsiToUtf8(gbk, utf8);
}

std::string ToClient(const std::string &utf8)
{
    std::string gbk;
    if (!platform::Utf8ToAnsi(utf8, gbk))
        return utf8;
    return gbk;
}

std::vector<std::string> Statements(CExtendDataSection *block)
{
    CExtendDataArray items;
    block->CollectChildren(DataItem::SQL, items);
    std::vector<std::string> texts;
    for (const auto &item : items)
        texts.push_back(item->AsText());
    return texts;
}

// The section naming the lookup: the relation table section of a list request, or the show-switch
// definition a single-value request carries.
RefPtr<CExtendData> LookupSection(CExtendDataSection *block)
{
    if (const RefPtr<CExtendData> table = AdoptRef(block->FindChild(DataItem::RelationTableSection)))
        return table;
    CExtendDataArray all;
    block->CollectAllChildren(all);
    for (const RefPtr<CExtendData> &child : all)
        if (child->IsSection() && !child->GetString(DataItem::relationTable).empty())
            return child;
    return nullptr;
}

// The WHERE clause of a person's save: the block's filter must name the record by its key fields only,
// and their values are bound. Gives the reason when the filter is not such a condition, else empty.
std::string BuildKeyWhereClause(CExtendDataSection *block, const TableDefinition &table, BoundValues &values,
                           std::string &where)
{
    std::string condition;
    block->GetStringByPath(condition, DataItem::FilterSection, DataItem::stringData);
    std::string conditionText;
    if (!ToDatabase(condition, conditionText))
        return "记录的条件不是 GBK 文字";
    const auto key = ParseKeyCondition(table, conditionText);
    if (!key)
        return "只能按主键字段指明要改的记录";
    for (const auto &[name, value] : *key)
    {
        where += (where.empty() ? "" : " AND ") + name + "=?";
        values.emplace_back(value);
    }
    return std::string();
}

// The WHERE clause of a program flow's update or of a deletion: the block's condition, taken only as
// comparisons of the table's fields with values, which are bound. Gives the reason when it cannot be taken.
std::string BuildConditionWhereClause(CExtendDataSection *block, const TableDefinition &table, const char *records,
                                      BoundValues &values, std::string &where)
{
    std::string condition;
    block->GetStringByPath(condition, DataItem::FilterSection, DataItem::stringData);
    std::string conditionText;
    if (!ToDatabase(condition, conditionText))
        return "记录的条件不是 GBK 文字";
    RecordCondition taken = ParseRecordCondition(table, conditionText);
    if (taken.where.empty())
        return std::string("服务器不能按这个条件找出") + records + "：" + taken.refusal +
               "。条件只能用本表的字段与值比较（=、<>、<、<=、>、>=、LIKE、IN、IS NULL），以 AND、OR、NOT 和括号连接";
    where = std::move(taken.where);
    values = std::move(taken.values);
    return std::string();
}

bool IsBase64(const std::string &text)
{
    if (text.size() % 4 != 0)
        return false;
    const std::size_t padding = text.find('=');
    if (padding != std::string::npos &&
        (padding + 2 < text.size() || text.find_first_not_of('=', padding) != std::string::npos))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(padding, text.size())),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/'; });
}

// How a form request's entry gives its field's value: parameterType 0 bytes, 2 a changed text, 1 a text
// sent along unchanged (an update leaves that field alone, as it leaves an entry without one).
constexpr int kBytesValue = 0;
constexpr int kUnchangedValue = 1;
constexpr int kTextValue = 2;

int EntryKind(CExtendData *entry, int absent)
{
    int kind = absent;
    entry->GetCharAsInt(DataItem::parameterType, kind, absent);
    return kind;
}

// The value an entry gives its field, as the database holds it (UTF-8). A binary field holds its bytes as
// base64 text: bytes are encoded, and a text given for it (as it was read) must be that form already.
// An empty value is a null except in a text field. Gives the person's reason when it cannot be stored.
std::string EntryValue(CExtendData *entry, const TableField &field, int kind, std::string &text,
                       std::optional<std::string> &bound)
{
    text.clear();
    if (kind == kBytesValue)
    {
        if (field.type != 'B')
            return "字段 " + field.name + " 不存放二进制数据，不能给它二进制的值";
        const RefPtr<CExtendData> value = AdoptRef(entry->FindChild(DataItem::fieldValue));
        if (value && value->GetValueData() != nullptr && value->GetValueLength() > 0)
            text = QByteArray(reinterpret_cast<const char *>(value->GetValueData()), value->GetValueLength())
                       .toBase64()
                       .toStdString();
    }
    else if (kind == kTextValue || kind == kUnchangedValue)
    {
        if (!ToDatabase(entry->GetString(DataItem::fieldValue), text))
            return "值不是 GBK 文字";
        if (field.type == 'B' && !IsBase64(text))
            return "字段 " + field.name + " 存放二进制数据，给它的文字不是二进制数据的 base64 形式";
    }
    else
        return "字段 " + field.name + " 的值的类型（" + std::to_string(kind) + "）不对";
    bound = text.empty() && field.type != 'C' ? std::nullopt : std::optional<std::string>(text);
    return std::string();
}

// A stored value and a value a client read compared as the column's type: numbers by their value, dates
// with or without a midnight time; a null reads as an empty text.
bool SameValue(char type, const std::optional<std::string> &stored, const std::string &read)
{
    const std::string text = stored.value_or(std::string());
    if (text == read)
        return true;
    if (type == 'N' && !text.empty() && !read.empty())
    {
        char *textEnd = nullptr;
        char *readEnd = nullptr;
        const double a = std::strtod(text.c_str(), &textEnd);
        const double b = std::strtod(read.c_str(), &readEnd);
        return *textEnd == '\0' && *readEnd == '\0' && a == b;
    }
    if (type == 'D')
    {
        const auto day = [](std::string value) {
            for (const char *midnight : {" 00:00:00", "T00:00:00"})
                if (EndsWith(value, midnight))
                    value.resize(value.size() - std::string(midnight).size());
            return value;
        };
        return day(text) == day(read);
    }
    return false;
}

// The pictures a stored content shows, from its comma-joined list.
std::set<std::string> PictureNames(const std::optional<std::string> &joined)
{
    std::set<std::string> named;
    const std::string text = joined.value_or(std::string());
    for (std::size_t start = 0; start < text.size();)
    {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            named.insert(text.substr(start, comma - start));
        start = comma + 1;
    }
    return named;
}

const char kPictureGone[] = "这段内容里的图像已经不在了（可能随别的记录一起被删除了），没有保存；请重新插入图像后再存";
const char kRecordGone[] = "这条记录已经不在了，可能已被别人删除";
const char kChangedSinceRead[] = "这条记录在您读取之后已被别人修改；请刷新后再改";
const char kContentChangedSinceRead[] = "这段内容在您读取之后已被别人修改或删除；请刷新后再改";
const char kReadNotSaid[] = "这次修改没有带上读取时的值，不能确认不会覆盖别人的修改；请刷新后再改";
} // namespace

struct FormsPages::Reply
{
    RefPtr<CExtendDataSection> block;
    std::string tail;
    std::string note;

    static Reply Error(const std::string &utf8Message, const std::string &logNote = std::string())
    {
        return Reply{formsprotocol::ErrorReply(ToClient(utf8Message)), std::string(),
                     "error: " + (logNote.empty() ? utf8Message : logNote)};
    }
    static Reply Done(RefPtr<CExtendDataSection> block, std::string note)
    {
        return Reply{std::move(block), std::string(), std::move(note)};
    }
};

FormsPages::Reply FormsPages::Failed() const
{
    return Reply::Error(FailureForPerson(m_database), m_database.LastError());
}

FormsPages::FormsPages(FormsDatabase &database, std::vector<TableDefinition> tables)
    : m_database(database), m_tables(std::move(tables))
{
    RegisterGridPagingItems();
    std::set<std::string> names;
    for (const TableDefinition &table : m_tables)
        names.insert(table.table);
    m_database.AllowClientTables(names);
}

bool FormsPages::Serves(const std::string &page) const
{
    const std::string key = LowerName(page);
    for (const char *known :
         {kExecuteNonQuery, kExecTrans, kExecuteScalar, kSelectRecordSet, kGridPage, kAddForm, kUpdateForm, kDeleteForm,
          kTableStruct, kShowSwitch, kSaveAttachContent, kPreUploadAttachFile, kSaveHtmlContent, kDownloadHtmlContent,
          kUploadImage, kDownloadImage})
        if (key == known)
            return true;
    return EndsWith(key, kNewRecordID);
}

PageAnswer FormsPages::Answer(const std::string &page, const std::string &body, const std::string &query)
{
    const std::string key = LowerName(page);
    if (key == kDownloadImage || key == kUploadImage)
    {
        std::lock_guard lock(m_lock);
        const RequestDeadline deadline(m_database);
        DropUndroppedContents();
        const PageAnswer answer = key == kDownloadImage
                                      ? SendPicture(query)
                                      : SavePictures(formsprotocol::ParseRequestBlock(body).Get(),
                                                     body.substr(formsprotocol::RequestBlockSize(body)));
        m_database.Rollback();
        return answer;
    }
    const RefPtr<CExtendDataSection> block = formsprotocol::ParseRequestBlock(body);
    Reply reply;
    {
        std::lock_guard lock(m_lock);
        const RequestDeadline deadline(m_database);
        DropUndroppedContents();
        if (key == kGridPage)
            reply = GridPage(block.Get());
        else if (key == kAddForm)
            reply = AddForm(block.Get());
        else if (key == kUpdateForm)
            reply = UpdateForm(block.Get());
        else if (key == kDeleteForm)
            reply = DeleteForm(block.Get());
        else if (key == kTableStruct)
            reply = TableStructure(block.Get());
        else if (key == kShowSwitch)
            reply = ShowSwitch(block.Get());
        else if (key == kSaveAttachContent)
            reply = SaveAttachContent(block.Get());
        else if (key == kPreUploadAttachFile)
            reply = PreUploadAttachFile(block.Get());
        else if (key == kSaveHtmlContent)
            reply = SaveHtmlContent(block.Get(), body.substr(formsprotocol::RequestBlockSize(body)));
        else if (key == kDownloadHtmlContent)
            reply = DownloadHtmlContent(block.Get());
        else if (EndsWith(key, kNewRecordID))
            reply = NewRecordID();
        else if (Serves(key))
            reply = DataSource(key, block.Get());
        else
            return PageAnswer{404, "text/plain", "not found", "no such page"};
        m_database.Rollback();
    }
    return PageAnswer{200, "application/octet-stream", formsprotocol::ReplyBytes(reply.block.Get()) + reply.tail,
                      reply.note};
}

FormsPages::Reply FormsPages::Records(const std::string &sql, const BoundValues &values, StatementOrigin origin)
{
    QueryResult result;
    if (!m_database.Query(sql, values, result, origin))
        return Failed();
    for (auto &field : result.fields)
        field.first = ToClient(field.first);
    for (auto &row : result.rows)
        for (auto &value : row)
            if (value)
                *value = ToClient(*value);
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::returnValue, 0);
    const std::string note = std::to_string(result.rows.size()) + " records";
    return Reply{reply, formsprotocol::RecordStream(result.fields, result.rows), note};
}

FormsPages::Reply FormsPages::DataSource(const std::string &page, CExtendDataSection *block)
{
    std::vector<std::string> statements;
    for (const std::string &text : Statements(block))
    {
        std::string utf8;
        if (!ToDatabase(text, utf8))
            return Reply::Error("the statement is not GBK text");
        statements.push_back(utf8);
    }
    if (statements.empty())
        return Reply::Error("no SQL");
    if (page == kSelectRecordSet)
        return Records(statements.front(), {}, StatementOrigin::Client);
    if (page == kExecuteScalar)
    {
        QueryResult result;
        if (!m_database.Query(statements.front(), {}, result, StatementOrigin::Client))
            return Failed();
        RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
        if (!result.rows.empty() && !result.rows.front().empty())
            reply->AddStringItem(DataItem::returnValue, ToClient(result.rows.front().front().value_or("")).c_str());
        return Reply::Done(reply, "scalar");
    }
    // Statements that change data run in one transaction, all or none.
    if (!m_database.Begin())
        return Failed();
    int total = 0;
    for (const std::string &sql : statements)
    {
        const int changed = m_database.Execute(sql, {}, StatementOrigin::Client);
        if (changed < 0)
        {
            m_database.Rollback();
            return Failed();
        }
        total += changed;
    }
    if (!m_database.Commit())
        return Failed();
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::recordCount, total);
    return Reply::Done(reply, std::to_string(total) + " rows changed");
}

FormsPages::Reply FormsPages::GridPage(CExtendDataSection *block)
{
    std::string sql;
    if (!ToDatabase(block->GetString(DataItem::SQL), sql) || sql.empty())
        return Reply::Error("no SQL");
    while (!sql.empty() && (sql.back() == ';' || std::isspace(static_cast<unsigned char>(sql.back()))))
        sql.pop_back();
    const std::optional<std::string> total =
        m_database.Scalar("SELECT COUNT(*) FROM (" + sql + ") AS counted", {}, StatementOrigin::Client);
    if (!total)
        return Failed();
    int pageNo = 0;
    // A request without a paging section asks for the whole result at once, as far as a reply may carry.
    int size = kLargestPageSize;
    const RefPtr<CExtendData> paging = AdoptRef(block->FindChild(kPagingSection));
    if (paging)
    {
        paging->GetInt(kPageNumber, pageNo, 0);
        paging->GetInt(DataItem::recordCount, size, kDefaultPageSize);
    }
    if (pageNo < 0)
        pageNo = 0;
    if (size <= 0 || size > kLargestPageSize)
        size = kDefaultPageSize;
    // Pages of a statement without an order follow its first column, so that the pages a grid asks for
    // one by one neither overlap nor miss rows (a server database returns changed rows in any order).
    const std::string order = LowerName(sql).find("order by") == std::string::npos ? " ORDER BY 1" : "";
    // Both numbers are the service's own integers.
    Reply reply = Records("SELECT * FROM (" + sql + ") AS paged" + order + " LIMIT " + std::to_string(size) +
                              " OFFSET " + std::to_string(static_cast<long long>(pageNo) * size),
                          {}, StatementOrigin::Client);
    if (reply.tail.empty())
        return reply;
    const int count = std::atoi(total->c_str());
    reply.block = formsprotocol::NewReply();
    // Typed items: the paging items belong to the grid's own data type, which the service does not load.
    reply.block->AddInt4Item(DataItem::recordCount, count);
    CExtendDataSection *replyPage = reply.block->AddSection(kPagingSection);
    replyPage->AddInt4Item(kPageNumber, pageNo);
    replyPage->AddInt4Item(DataItem::recordCount, count);
    reply.note = "page " + std::to_string(pageNo) + " of " + std::to_string(count) + " records";
    return reply;
}

const TableDefinition *FormsPages::TableOf(CExtendDataSection *block) const
{
    const std::string wanted = LowerName(block->GetString(DataItem::dataDictionaryID));
    const std::string table = LowerName(block->GetString(DataItem::tableName));
    for (const TableDefinition &definition : m_tables)
        if ((!wanted.empty() && LowerName(definition.dictionaryID) == wanted) ||
            (!table.empty() && LowerName(definition.table) == table))
            return &definition;
    return nullptr;
}

std::string FormsPages::NextRecordID()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char text[48];
    std::snprintf(text, sizeof text, "R%llx%04x",
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                  ++m_generated & 0xFFFF);
    return text;
}

FormsPages::Reply FormsPages::NewRecordID()
{
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddStringItem(DataItem::RUID, NextRecordID().c_str());
    return Reply::Done(reply, "new record id");
}

// The attachment's file list becomes the files named, in one transaction, with the attachment's size and
// the files' reference counts; an attachment without an id gets a new one, which the reply names.
FormsPages::Reply FormsPages::SaveAttachContent(CExtendDataSection *block)
{
    std::string attachRUID = block->GetString(DataItem::RUID);
    if (attachRUID.empty())
        attachRUID = NextRecordID();
    std::string joined;
    block->GetStringByPath(joined, kFileSection, DataItem::stringData);
    if (!m_database.Begin())
        return Failed();
    bool stored = m_database.Execute("DELETE FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=?", {attachRUID}) >= 0;
    for (std::size_t start = 0; stored && start < joined.size();)
    {
        const std::size_t comma = std::min(joined.find(',', start), joined.size());
        const std::string fileRUID = joined.substr(start, comma - start);
        if (!fileRUID.empty())
            stored = m_database.Execute("INSERT INTO SYSTEM_ATTACH2FILE3 (ATTACHRUID, FILERUID) VALUES (?, ?)",
                                        {attachRUID, fileRUID}) >= 0;
        start = comma + 1;
    }
    // The attachment's row carries the size of its files, and each file counts the attachments holding it.
    if (stored && m_database.Scalar("SELECT COUNT(*) FROM SYSTEM_ATTACH3 WHERE RUID=?", {attachRUID}) == "0")
        stored = m_database.Execute("INSERT INTO SYSTEM_ATTACH3 (RUID, ATTACHSIZE) VALUES (?, 0)", {attachRUID}) >= 0;
    stored = stored &&
             m_database.Execute("UPDATE SYSTEM_ATTACH3 SET ATTACHSIZE=(SELECT COALESCE(SUM(FILESIZE), 0) FROM "
                                "SYSTEM_FILE3 WHERE RUID IN (SELECT FILERUID FROM SYSTEM_ATTACH2FILE3 WHERE "
                                "ATTACHRUID=?)) WHERE RUID=?",
                                {attachRUID, attachRUID}) >= 0 &&
             m_database.Execute("UPDATE SYSTEM_FILE3 SET REFCOUNT=(SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3 WHERE "
                                "SYSTEM_ATTACH2FILE3.FILERUID=SYSTEM_FILE3.RUID)") >= 0;
    if (!stored || !m_database.Commit())
    {
        m_database.Rollback();
        return Failed();
    }
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddStringItem(DataItem::RUID, attachRUID.c_str());
    return Reply::Done(reply, "attachment " + attachRUID + " saved");
}

// A file about to be added to an attachment: its row (counted by no attachment until one is saved with it)
// and where it goes below the "files" folder, named by the new RUID. The client's name is only shown: it
// never becomes a path.
FormsPages::Reply FormsPages::PreUploadAttachFile(CExtendDataSection *block)
{
    int size = -1;
    block->GetInt(DataItem::fileSize, size, -1);
    if (size < 0)
        return Reply::Error("没有文件大小");
    std::string name;
    if (!ToDatabase(block->GetString(DataItem::fileName), name))
        return Reply::Error("文件名不是有效的文字");
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '\\';
    });
    if (name.empty() || name.size() > 200 || !plain || name == "." || name == "..")
        return Reply::Error("文件名不对");
    const std::size_t dot = name.rfind('.');
    std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (type.size() > 10 ||
        !std::all_of(type.begin(), type.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        type.clear();
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const std::string ruid = NextRecordID();
    const std::string location = "files/attach/" + ruid + (type.empty() ? "" : "." + LowerName(type));
    if (m_database.Execute("INSERT INTO SYSTEM_FILE3 (RUID, FILETYPE, FILENAME, FILESIZE, LOCATION, REFCOUNT) "
                           "VALUES (?, ?, ?, ?, ?, 0)",
                           {ruid, type, name, std::to_string(size), location}) != 1)
        return Failed();
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddStringItem(DataItem::RUID, ruid.c_str());
    reply->AddStringItem(DataItem::URL, location.c_str());
    return Reply::Done(reply, "file " + ruid + " prepared");
}

// A rich-text box's content, sent after the request block: stored under the box's RUID, or a new one for a
// box that has none yet (an empty box without one stores nothing); the reply names the stored record.
FormsPages::Reply FormsPages::SaveHtmlContent(CExtendDataSection *block, const std::string &content)
{
    int size = -1;
    block->GetInt(DataItem::fileSize, size, -1);
    if (size < 0 || static_cast<std::size_t>(size) != content.size())
        return Reply::Error("the content is not as long as the request says");
    std::string given;
    if (!ToDatabase(content, given))
        return Reply::Error("the content is not GBK text");
    // Whatever a client sends, only the markup people may write is kept: every viewer's form shows it.
    const std::optional<std::string> kept = richtextmarkup::KeepAllowedUtf8(given, std::string());
    if (!kept)
        return Reply::Error("the content is too large or has too many tags");
    const std::string &text = *kept;
    std::string images;
    block->GetStringByPath(images, kImageListSection, DataItem::stringData);
    // A stored content never changes: each save stores a new one, which the record's own save then names in
    // place of the one its form read, refused when another save came first. So no window's save overwrites
    // another's, and no client changes an introduction by naming its RUID.
    const std::string read = block->GetString(DataItem::RUID);
    const bool readStored =
        !read.empty() && m_database.Scalar("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID=?", {read}) != "0";
    const bool readNamed = !read.empty() && NamedByARecord(read);
    // The content the form read is gone when its record took another one (or went) since.
    if (!read.empty() && !readStored && !readNamed)
        return Reply::Error(kContentChangedSinceRead, "content " + read + " replaced since read");
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    if (text.empty())
    {
        reply->AddStringItem(DataItem::htmlRUID, "");
        return Reply::Done(reply, "empty content, nothing stored");
    }
    const std::string ruid = NextRecordID();
    if (!m_database.Begin())
        return Failed();
    // A deletion may just have taken a picture the content shows: checked in the transaction that stores it,
    // with the pictures locked against one still under way.
    bool picturesStored = false;
    if (!PicturesStored(images, picturesStored))
        return Failed();
    if (!picturesStored)
    {
        m_database.Rollback();
        return Reply::Error(kPictureGone, "a picture of the content is gone");
    }
    bool stored = m_database.Execute("INSERT INTO SYSTEM_HTML3 (CONTENT, IMAGERUIDS, RUID) VALUES (?, ?, ?)",
                                     {text, images, ruid}) >= 0;
    // A content no record names yet is the one this form saved before its record was saved: this one
    // takes its place.
    if (stored && readStored && !readNamed)
        stored = DropUnnamedContent(read);
    if (!stored || !m_database.Commit())
    {
        m_database.Rollback();
        return Failed();
    }
    reply->AddStringItem(DataItem::htmlRUID, ruid.c_str());
    return Reply::Done(reply, "content " + ruid + " saved");
}

// Whether every picture of the comma-joined list is stored (allStored); false when that cannot be told.
bool FormsPages::PicturesStored(const std::string &joined, bool &allStored)
{
    allStored = false;
    for (const std::string &picture : PictureNames(joined))
    {
        QueryResult found;
        if (!m_database.Query("SELECT RUID FROM SYSTEM_IMAGE3 WHERE RUID=?" + m_database.RowLock(), {picture}, found))
            return false;
        if (found.rows.empty())
            return true;
    }
    allStored = true;
    return true;
}

// Whether a record names the content; also when that cannot be told, so that nothing named is dropped.
bool FormsPages::NamedByARecord(const std::string &ruid)
{
    for (const TableDefinition &definition : m_tables)
        for (const TableField &field : definition.fields)
            if (field.namesContent &&
                m_database.Scalar("SELECT COUNT(*) FROM " + definition.table + " WHERE " + field.name + "=?", {ruid}) !=
                    "0")
                return true;
    return false;
}

// The contents a refused change brought with it go again unless a record names them, in a transaction of
// their own after the refused one.
void FormsPages::DropBroughtContents(const std::vector<std::string> &brought)
{
    if (brought.empty())
        return;
    bool dropped = m_database.Begin();
    for (std::size_t at = 0; dropped && at < brought.size(); ++at)
        dropped = DropUnnamedContent(brought[at]);
    dropped = dropped && m_database.Commit();
    if (dropped)
        return;
    // The disk that refused the change may refuse the drop too: it is tried again with the next request.
    m_database.Rollback();
    m_undropped.insert(brought.begin(), brought.end());
}

void FormsPages::DropUndroppedContents()
{
    if (m_undropped.empty())
        return;
    const std::vector<std::string> waiting(m_undropped.begin(), m_undropped.end());
    m_undropped.clear();
    DropBroughtContents(waiting);
}

// A refused add takes the contents its record was to name along: nothing else names them.
FormsPages::Reply FormsPages::RefuseAdd(const TableDefinition &table, CExtendDataSection *block)
{
    const Reply reply = Failed();
    m_database.Rollback();
    std::vector<std::string> brought;
    CExtendDataArray entries;
    block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const TableField *field = table.FindField(entry->GetString(DataItem::fieldName));
        std::string value;
        if (field != nullptr && field->namesContent && ToDatabase(entry->GetString(DataItem::fieldValue), value) &&
            !value.empty())
            brought.push_back(value);
    }
    DropBroughtContents(brought);
    return reply;
}

// A stored content that no record names goes, and with it each of its pictures that no other stored content
// shows. Inside the caller's transaction; false when a statement failed.
bool FormsPages::DropUnnamedContent(const std::string &ruid)
{
    if (NamedByARecord(ruid))
        return true;
    QueryResult contents;
    if (!m_database.Query("SELECT RUID, IMAGERUIDS FROM SYSTEM_HTML3", {}, contents))
        return false;
    std::set<std::string> own;
    std::set<std::string> shownElsewhere;
    for (const formsprotocol::FieldValues &row : contents.rows)
    {
        const std::set<std::string> named = PictureNames(row[1]);
        (row[0].value_or(std::string()) == ruid ? own : shownElsewhere).insert(named.begin(), named.end());
    }
    if (m_database.Execute("DELETE FROM SYSTEM_HTML3 WHERE RUID=?", {ruid}) < 0)
        return false;
    for (const std::string &picture : own)
        if (shownElsewhere.count(picture) == 0 &&
            m_database.Execute("DELETE FROM SYSTEM_IMAGE3 WHERE RUID=?", {picture}) < 0)
            return false;
    return true;
}

FormsPages::Reply FormsPages::DownloadHtmlContent(CExtendDataSection *block)
{
    const std::string ruid = block->GetString(DataItem::htmlRUID);
    const std::optional<std::string> text = m_database.Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=?", {ruid});
    if (!text)
        return Reply::Error("no stored content " + ruid);
    const std::string content = ToClient(*text);
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::fileSize, static_cast<int>(content.size()));
    return Reply{reply, content, "content " + ruid + " sent"};
}

FormsPages::Reply FormsPages::AddForm(CExtendDataSection *block)
{
    const TableDefinition *table = TableOf(block);
    if (table == nullptr)
        return Reply::Error("服务器上没有这个数据字典");
    CExtendDataArray entries;
    block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    std::string columns;
    std::string markers;
    BoundValues values;
    std::string generated;
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const TableField *field = table->FindField(entry->GetString(DataItem::fieldName));
        if (field == nullptr)
            return Reply::Error("没有这个字段：" + entry->GetString(DataItem::fieldName));
        std::string value;
        std::optional<std::string> bound;
        if (const std::string refused = EntryValue(entry.Get(), *field, EntryKind(entry.Get(), kTextValue), value, bound);
            !refused.empty())
            return Reply::Error(refused);
        if (LowerName(field->name) == LowerName(table->key) && value.empty())
            bound = generated = NextRecordID();
        columns += (columns.empty() ? "" : ",") + field->name;
        markers += markers.empty() ? "?" : ",?";
        values.push_back(std::move(bound));
    }
    if (columns.empty())
        return Reply::Error("没有要保存的字段");
    if (m_database.Execute("INSERT INTO " + table->table + " (" + columns + ") VALUES (" + markers + ")", values) < 0)
        return RefuseAdd(*table, block);
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    if (!generated.empty())
    {
        CExtendData *returned = reply->AddSection(DataItem::FieldValueSection);
        returned->AddStringItem(DataItem::fieldName, table->key.c_str());
        returned->AddStringItem(DataItem::fieldValue, generated.c_str());
    }
    return Reply::Done(reply, "added to " + table->table);
}

FormsPages::Reply FormsPages::RefuseChange(const std::string &message, const std::string &logNote,
                                           const std::vector<std::string> &brought)
{
    m_database.Rollback();
    DropBroughtContents(brought);
    return Reply::Error(message, logNote);
}

// Every changed field names the value the client read; it is written only while the record still holds
// that value (or already this one): what someone else saved since is never overwritten, and a change that
// does not say what it replaces is refused. Fields nobody else changed merge as they come. A request that
// says it is a program flow's computed update reads nothing and is written as computed (ComputedUpdate).
FormsPages::Reply FormsPages::UpdateForm(CExtendDataSection *block)
{
    const TableDefinition *table = TableOf(block);
    if (table == nullptr)
        return Reply::Error("服务器上没有这个数据字典");
    int kind = 0;
    block->GetCharAsInt(DataItem::operationType, kind, 0);
    if (kind == formupdate::kComputedUpdate)
        return ComputedUpdate(block, *table);
    BoundValues keyValues;
    std::string where;
    if (const std::string refused = BuildKeyWhereClause(block, *table, keyValues, where); !refused.empty())
        return Reply::Error(refused);
    CExtendDataArray entries;
    block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    struct Change
    {
        const TableField *field;
        std::optional<std::string> read;
        std::string value;
    };
    std::vector<Change> changes;
    std::string assignments;
    std::string columns;
    BoundValues values;
    // The contents the record is to name: a refused update leaves none of them behind.
    std::vector<std::string> brought;
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const int flag = EntryKind(entry.Get(), kUnchangedValue);
        if (flag == kUnchangedValue)
            continue;
        const TableField *field = table->FindField(entry->GetString(DataItem::fieldName));
        if (field == nullptr)
            return Reply::Error("没有这个字段：" + entry->GetString(DataItem::fieldName));
        Change change{field, std::nullopt, std::string()};
        std::optional<std::string> bound;
        if (const std::string refused = EntryValue(entry.Get(), *field, flag, change.value, bound); !refused.empty())
            return Reply::Error(refused);
        if (const RefPtr<CExtendData> read = AdoptRef(entry->FindChild(DataItem::oldValue)))
        {
            std::string readText;
            if (!ToDatabase(entry->GetString(DataItem::oldValue), readText))
                return Reply::Error("值不是 GBK 文字");
            change.read = readText;
        }
        assignments += (assignments.empty() ? "" : ",") + field->name + "=?";
        columns += (columns.empty() ? "" : ",") + field->name;
        values.push_back(std::move(bound));
        if (field->namesContent && !change.value.empty())
            brought.push_back(change.value);
        changes.push_back(std::move(change));
    }
    if (changes.empty())
        return Reply::Done(formsprotocol::NewReply(), "nothing to update");
    if (!m_database.Begin())
        return Failed();
    QueryResult current;
    if (!m_database.Query("SELECT " + columns + " FROM " + table->table + " WHERE " + where + m_database.RowLock(),
                          keyValues, current))
        return Failed();
    if (current.rows.empty())
        return RefuseChange(kRecordGone, "record gone", brought);
    std::string unsaid;
    std::string overtaken;
    // The contents the record names now, in the fields this update gives another.
    std::vector<std::string> replacedContents;
    for (std::size_t at = 0; at < changes.size() && at < current.rows.front().size(); ++at)
    {
        const Change &change = changes[at];
        const std::optional<std::string> &stored = current.rows.front()[at];
        if (SameValue(change.field->type, stored, change.value))
            continue;
        if (!change.read)
            unsaid += (unsaid.empty() ? "" : ",") + change.field->name;
        else if (!SameValue(change.field->type, stored, *change.read))
            overtaken += (overtaken.empty() ? "" : ",") + change.field->name;
        if (change.field->namesContent && stored && !stored->empty())
            replacedContents.push_back(*stored);
    }
    if (!unsaid.empty())
        return RefuseChange(kReadNotSaid, "no read value: " + unsaid, brought);
    if (!overtaken.empty())
        return RefuseChange(kChangedSinceRead, "changed since read: " + overtaken, brought);
    values.insert(values.end(), keyValues.begin(), keyValues.end());
    const int changed =
        m_database.Execute("UPDATE " + table->table + " SET " + assignments + " WHERE " + where, values);
    if (changed < 0)
        return Failed();
    if (changed == 0)
        return RefuseChange(kRecordGone, "record gone", brought);
    // A content another took the place of goes with the same commit: no stored introduction is left that
    // nothing names.
    for (const std::string &replaced : replacedContents)
        if (!DropUnnamedContent(replaced))
            return Failed();
    if (!m_database.Commit())
        return Failed();
    return Reply::Done(formsprotocol::NewReply(), "updated " + table->table);
}

// A program flow's update: the values it computed go to every record its condition names, in one statement;
// nothing was read, so nothing is compared. A content a record named in a field given another goes when
// nothing names it any more, in the same commit; a refused update leaves none of the contents it brought.
FormsPages::Reply FormsPages::ComputedUpdate(CExtendDataSection *block, const TableDefinition &table)
{
    BoundValues conditionValues;
    std::string where;
    if (const std::string refused = BuildConditionWhereClause(block, table, "要修改的记录", conditionValues, where);
        !refused.empty())
        return Reply::Error(refused);
    CExtendDataArray entries;
    block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    std::string assignments;
    BoundValues values;
    std::vector<std::string> brought;
    std::vector<const TableField *> contentFields;
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const int kind = EntryKind(entry.Get(), kUnchangedValue);
        if (kind == kUnchangedValue)
            continue;
        const TableField *field = table.FindField(entry->GetString(DataItem::fieldName));
        if (field == nullptr)
            return Reply::Error("没有这个字段：" + entry->GetString(DataItem::fieldName));
        std::string value;
        std::optional<std::string> bound;
        if (const std::string refused = EntryValue(entry.Get(), *field, kind, value, bound); !refused.empty())
            return Reply::Error(refused);
        assignments += (assignments.empty() ? "" : ",") + field->name + "=?";
        values.push_back(std::move(bound));
        if (field->namesContent)
        {
            contentFields.push_back(field);
            if (!value.empty())
                brought.push_back(value);
        }
    }
    if (assignments.empty())
        return Reply::Done(formsprotocol::NewReply(), "nothing to update");
    const auto failed = [&]() {
        Reply reply = Failed();
        m_database.Rollback();
        DropBroughtContents(brought);
        return reply;
    };
    if (!m_database.Begin())
        return failed();
    std::vector<std::string> replaced;
    for (const TableField *field : contentFields)
    {
        QueryResult rows;
        if (!m_database.Query("SELECT " + field->name + " FROM " + table.table + " WHERE " + where +
                                  m_database.RowLock(),
                              conditionValues, rows))
            return failed();
        for (const formsprotocol::FieldValues &row : rows.rows)
            if (!row.empty() && row.front() && !row.front()->empty())
                replaced.push_back(*row.front());
    }
    values.insert(values.end(), conditionValues.begin(), conditionValues.end());
    const int changed = m_database.Execute("UPDATE " + table.table + " SET " + assignments + " WHERE " + where, values);
    if (changed < 0)
        return failed();
    for (const std::string &content : replaced)
        if (!DropUnnamedContent(content))
            return failed();
    if (!m_database.Commit())
        return failed();
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::recordCount, changed);
    return Reply::Done(reply, "computed update of " + std::to_string(changed) + " records in " + table.table);
}

// The records go with the contents they named that no other record names, and their pictures, in one commit.
FormsPages::Reply FormsPages::DeleteForm(CExtendDataSection *block)
{
    const TableDefinition *table = TableOf(block);
    if (table == nullptr)
        return Reply::Error("服务器上没有这个数据字典");
    BoundValues values;
    std::string where;
    if (const std::string refused = BuildConditionWhereClause(block, *table, "要删除的记录", values, where);
        !refused.empty())
        return Reply::Error(refused);
    if (!m_database.Begin())
        return Failed();
    std::vector<std::string> named;
    for (const TableField &field : table->fields)
    {
        QueryResult rows;
        if (field.namesContent &&
            !m_database.Query("SELECT " + field.name + " FROM " + table->table + " WHERE " + where, values, rows))
            return Failed();
        for (const formsprotocol::FieldValues &row : rows.rows)
            if (!row.empty() && row.front() && !row.front()->empty())
                named.push_back(*row.front());
    }
    if (m_database.Execute("DELETE FROM " + table->table + " WHERE " + where, values) < 0)
        return Failed();
    for (const std::string &content : named)
        if (!DropUnnamedContent(content))
            return Failed();
    if (!m_database.Commit())
        return Failed();
    return Reply::Done(formsprotocol::NewReply(), "deleted from " + table->table);
}

FormsPages::Reply FormsPages::TableStructure(CExtendDataSection *block)
{
    const TableDefinition *table = TableOf(block);
    if (table == nullptr)
        return Reply::Error("unknown table");
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    CExtendData *fields = reply->AddSection(DataItem::DataDictionarySection)->AddSection(DataItem::FieldProperty);
    for (const TableField &field : table->fields)
    {
        CExtendData *entry = fields->AddSection(DataItem::FieldProperty);
        entry->AddStringItem(DataItem::fieldName, field.name.c_str());
        entry->AddCharItem(DataItem::fieldType, field.type);
    }
    return Reply::Done(reply, "structure of " + table->table);
}

// Texts of a lookup table mapped between its binding field and its display field: the table and both
// fields must be served ones, and the texts are bound.
FormsPages::Reply FormsPages::ShowSwitch(CExtendDataSection *block)
{
    const RefPtr<CExtendData> lookup = LookupSection(block);
    if (!lookup)
        return Reply::Error("no lookup table");
    const std::string tableName = LowerName(lookup->GetString(DataItem::relationTable));
    const TableDefinition *table = nullptr;
    for (const TableDefinition &definition : m_tables)
        if (LowerName(definition.table) == tableName || LowerName(definition.dictionaryID) == tableName)
            table = &definition;
    if (table == nullptr)
        return Reply::Error("unknown lookup table");
    const TableField *from = table->FindField(lookup->GetString(DataItem::bindingField));
    const TableField *to = table->FindField(lookup->GetString(DataItem::displayField));
    if (from == nullptr || to == nullptr)
        return Reply::Error("unknown lookup field");
    // A single value goes from the display side back to the binding side when the direction is 0.
    const bool single = AdoptRef(block->FindChild(DataItem::RelationTableSection)).Get() == nullptr;
    char direction = 1;
    if (single)
    {
        block->GetChar(DataItem::boolData, direction, 1);
        if (direction == 0)
            std::swap(from, to);
    }
    const std::string sql = "SELECT " + to->name + " FROM " + table->table + " WHERE " + from->name + "=?";
    const auto lookUp = [&](const std::string &gbk, std::optional<std::string> &found) {
        std::string text;
        if (!ToDatabase(gbk, text))
            return false;
        found = m_database.Scalar(sql, {text});
        if (found)
            *found = ToClient(*found);
        return true;
    };

    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    if (single)
    {
        std::optional<std::string> found;
        if (!lookUp(block->GetString(DataItem::stringData), found))
            return Reply::Error("a text is not GBK");
        reply->AddStringItem(DataItem::stringData, found.value_or("").c_str());
        return Reply::Done(reply, std::string("one text through ") + table->table);
    }
    CExtendDataArray texts;
    if (const RefPtr<CExtendData> asked = AdoptRef(block->FindChild(DataItem::ShowSwitchSection)))
        asked->CollectChildren(DataItem::ShowSwitchSection, texts);
    CExtendData *answers = reply.Get();
    for (const RefPtr<CExtendData> &text : texts)
    {
        std::optional<std::string> found;
        if (!lookUp(text->GetString(DataItem::oldValue), found))
            return Reply::Error("a text is not GBK");
        // An empty answer says the text has no match.
        CExtendData *answer = answers->AddSection(DataItem::ShowSwitchSection);
        if (found)
            answer->AddStringItem(DataItem::newValue, found->c_str());
    }
    return Reply::Done(reply, std::to_string(texts.size()) + " texts through " + table->table);
}
} // namespace formsservice

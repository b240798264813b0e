// The picture pages: pictures a rich-text box uploads (their bytes follow the request block, one section
// per picture naming its size) are kept in the picture table under RUIDs the service makes, and sent back
// by RUID with the content type of the picture kind their bytes show, which the browser must not second-guess.
#include "service/forms/FormsPages.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "Platform/CodePage.h"

#include <QByteArray>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>

#include <string_view>

namespace formsservice
{
namespace
{
constexpr int kLargestPicture = 4 * 1024 * 1024;
constexpr std::size_t kMostPicturesAtOnce = 64;

const char *const kKinds[] = {"png", "jpeg", "gif", "bmp", "webp"};

// Told by the bytes, never by the name the client gave: only these kinds are served as pictures.
std::string KindOf(const std::string &bytes)
{
    const auto at = [&bytes](std::size_t offset, std::string_view signature) {
        return bytes.size() >= offset + signature.size() && bytes.compare(offset, signature.size(), signature) == 0;
    };
    if (at(0, "\x89PNG\r\n\x1a\n"))
        return "png";
    if (at(0, "\xff\xd8\xff"))
        return "jpeg";
    if (at(0, "GIF87a") || at(0, "GIF89a"))
        return "gif";
    if (at(0, "BM"))
        return "bmp";
    if (at(0, "RIFF") && at(8, "WEBP"))
        return "webp";
    return std::string();
}

// Markup anywhere in the bytes: a picture header in front of a page makes a file that a browser guessing
// its type would run.
bool HoldsMarkup(const std::string &bytes)
{
    static const std::string_view kTags[] = {"<html",
                                             "<head",
                                             "<body",
                                             "<script",
                                             "<svg",
                                             "<iframe",
                                             "<object",
                                             "<embed",
                                             "<img",
                                             "<a ",
                                             "<meta",
                                             "<style",
                                             "<link",
                                             "<form",
                                             "<div",
                                             "<!doctype",
                                             "<?xml",
                                             "<x:",
                                             "<cross-domain-policy",
                                             "javascript:"};
    std::string lower(bytes);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return std::any_of(std::begin(kTags), std::end(kTags),
                       [&](std::string_view tag) { return lower.find(tag) != std::string::npos; });
}

std::string ContentTypeOf(const std::string &kind)
{
    for (const char *known : kKinds)
        if (kind == known)
            return std::string("image/") + known;
    return "application/octet-stream";
}

PageAnswer Refused(const std::string &utf8Message, const std::string &logNote = std::string())
{
    std::string gbk;
    platform::Utf8ToAnsi(utf8Message, gbk);
    return PageAnswer{200, "application/octet-stream", formsprotocol::ReplyBytes(formsprotocol::ErrorReply(gbk).Get()),
                      "error: " + (logNote.empty() ? utf8Message : logNote)};
}

struct Picture
{
    std::string name;
    std::string bytes;
};
} // namespace

// All pictures of one request are kept, or none: a size that is missing, too large or not what follows
// the block refuses the whole request.
PageAnswer FormsPages::SavePictures(CExtendDataSection *block, const std::string &bytes)
{
    CExtendDataArray sections;
    block->CollectChildren(DataItem::GeneralSection, sections);
    if (sections.empty() || sections.size() > kMostPicturesAtOnce)
        return Refused("一次上传的图像数目不对");
    std::vector<Picture> pictures;
    std::size_t start = 0;
    for (const RefPtr<CExtendData> &section : sections)
    {
        int size = -1;
        section->GetInt(DataItem::fileSize, size, -1);
        if (size <= 0 || size > kLargestPicture)
            return Refused("图像的大小不对或超过了 4 MB");
        if (static_cast<std::size_t>(size) > bytes.size() - start)
            return Refused("图像的内容没有请求说的那么长");
        Picture picture;
        // The name is only a note; one that is not GBK text is left out.
        if (!platform::AnsiToUtf8(section->GetString(DataItem::fileName), picture.name))
            picture.name.clear();
        picture.bytes = bytes.substr(start, static_cast<std::size_t>(size));
        if (HoldsMarkup(picture.bytes))
            return Refused("上传的图像里有网页标记，不能保存");
        start += static_cast<std::size_t>(size);
        pictures.push_back(std::move(picture));
    }
    if (start != bytes.size())
        return Refused("图像的内容比请求说的长");
    if (!m_database.Begin())
        return Refused(FailureForPerson(m_database), m_database.LastError());
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    bool stored = true;
    for (const Picture &picture : pictures)
    {
        // Every picture gets a RUID of the service's own, also one sent with the RUID of a stored picture:
        // the RUIDs stand in every stored introduction, so a picture named by one is never overwritten on a
        // client's word. The client takes the RUID of the answer, and the record it saves names it.
        const std::string ruid = NextRecordID();
        const std::string sql =
            "INSERT INTO SYSTEM_IMAGE3 (IMAGEKIND, FILENAME, FILESIZE, CONTENT, RUID) VALUES (?, ?, ?, ?, ?)";
        const std::string content = QByteArray::fromStdString(picture.bytes).toBase64().toStdString();
        stored = stored && m_database.Execute(sql, {KindOf(picture.bytes), picture.name,
                                                    std::to_string(picture.bytes.size()), content, ruid}) == 1;
        reply->AddStringItem(DataItem::fileRUID, ruid.c_str());
    }
    if (!stored || !m_database.Commit())
    {
        m_database.Rollback();
        return Refused(FailureForPerson(m_database), m_database.LastError());
    }
    return PageAnswer{200, "application/octet-stream", formsprotocol::ReplyBytes(reply.Get()),
                      std::to_string(pictures.size()) + " pictures saved"};
}

PageAnswer FormsPages::SendPicture(const std::string &query)
{
    const std::string ruid =
        QUrlQuery(QString::fromStdString(query)).queryItemValue("RUID", QUrl::FullyDecoded).toStdString();
    QueryResult result;
    if (ruid.empty() ||
        !m_database.Query("SELECT IMAGEKIND, CONTENT FROM SYSTEM_IMAGE3 WHERE RUID=?", {ruid}, result) ||
        result.rows.size() != 1 || !result.rows[0][1])
        return PageAnswer{404, "text/plain", "not found", "no such picture", {{"X-Content-Type-Options", "nosniff"}}};
    const std::string kind = result.rows[0][0].value_or("");
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(*result.rows[0][1]));
    return PageAnswer{
        200, ContentTypeOf(kind), bytes.toStdString(), "picture sent", {{"X-Content-Type-Options", "nosniff"}}};
}
} // namespace formsservice

// qvbf-make: writes QVBF books for tests and benchmarks through the library's own writer.
//
//   qvbf-make --out BOOK.qvbf --from DESCRIPTION.json
//   qvbf-make --out BOOK.qvbf --synthetic N [--seed S] [--texts runs|whole]
//
// A description (texts in UTF-8):
//   {"catalog": "...",
//    "paragraphs": [{"kind": "D", "style": "t", "lineStart": "0", "text": "...", "width": 12},
//                   {"kind": "I", "image": 0, "width": 640, "height": 480}, ...],
//    "images": [{"file": "cover.png", "label": "x"}, {"base64": "...", "label": "y"}],
//    "pageNumbers": [[0, 17, 0], ...],
//    "pageNumberCount": 3}
// Paragraph fields that may also be given, to make odd books: "textLength" (bytes stored), "place" (the
// raw place text), "widthOrImage" (the raw 32-bit field). "kind", "style" and "lineStart" are one-character
// texts or byte values. Image files are relative to the description. A paragraph given by its text alone
// ({"text": "...", optionally "style" and "lineStart"}) is plain text: it is written as the blocks the
// layout has for it (QvbfTextRuns.h): Chinese text full-width, Latin text so that its lines end at word
// gaps, closing punctuation carried with the character before it. A synthetic book's texts are written
// the same way; its paragraph count is the number of paragraphs stored.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfTextRuns.h"
#include "EBookLib/QvbfWriter.h"
#include "Platform/CodePage.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Thrown by the description readers at the first wrong value, so the helpers can return plain
// values instead of error flags. The message is finished text: main prints it after the program
// name and exits with 1.
class BadInput : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// ----- description files -----

int64_t IntegerOf(const QJsonValue &value, const std::string &what, int64_t lowest, int64_t highest)
{
    // A missing field arrives as an undefined value, which is no number either, so this line also
    // makes a field required wherever the caller has not checked for it first.
    if (!value.isDouble())
        throw BadInput(what + " must be a number");
    const double number = value.toDouble();
    // The range is tested before the cast because converting a double that does not fit the
    // integer type is undefined. Comparing with floor refuses 1.5 but accepts 2.0, which JSON does
    // not tell from 2.
    if (std::floor(number) != number || number < static_cast<double>(lowest) || number > static_cast<double>(highest))
        throw BadInput(what + " must be a whole number from " + std::to_string(lowest) + " to " +
                       std::to_string(highest));
    return static_cast<int64_t>(number);
}

// Only a missing key gives the fallback. A null is neither undefined nor a text, so it reaches
// IntegerOf and is refused there.
char CharacterOf(const QJsonObject &object, const char *key, char fallback, const std::string &where)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    if (value.isString())
    {
        // The length is counted in UTF-8 bytes, so "é" (two bytes) and an empty text are both
        // refused. The text "1" gives the byte 0x31, while the number 1 gives the byte 1.
        const QByteArray bytes = value.toString().toUtf8();
        if (bytes.size() != 1)
            throw BadInput(where + std::string(key) + " must be one ASCII character");
        return bytes[0];
    }
    return static_cast<char>(IntegerOf(value, where + key, 0, 255));
}

std::u16string WideOf(const QString &text)
{
    // The size is passed along, so a zero character inside the text does not end it. It counts
    // UTF-16 units: a character outside the basic plane takes two.
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

// Presence alone decides, whatever the value: {"text": "...", "kind": "D"} names the default kind
// and is still stored as one paragraph exactly as given. "style" and "lineStart" are not in the
// list because QvbfTextRuns takes both.
bool IsPlainText(const QJsonObject &object)
{
    for (const char *key : {"kind", "width", "widthOrImage", "textLength", "place", "image", "height"})
        if (object.contains(key))
            return false;
    return true;
}

// Works in two passes: the usual fields first, with values derived from the text, then the raw
// fields, which replace what was derived. The raw ones have to stay last, or the derived values
// would overwrite them.
QvbfWriterParagraph ParagraphOf(const QJsonValue &value, size_t index)
{
    const std::string where = "paragraph " + std::to_string(index) + ": ";
    if (!value.isObject())
        throw BadInput(where + "must be an object");
    const QJsonObject object = value.toObject();
    QvbfWriterParagraph paragraph;
    QvbfParagraphRecord &record = paragraph.record;
    record.kind = CharacterOf(object, "kind", kQvbfFullWidthBlock, where);
    record.style = CharacterOf(object, "style", 't', where);
    record.lineStart = CharacterOf(object, "lineStart", '0', where);
    const QJsonValue text = object.value("text");
    // A missing text is allowed and becomes an empty one below; a null is refused.
    if (!text.isUndefined() && !text.isString())
        throw BadInput(where + "text must be a text");
    paragraph.text = WideOf(text.toString());
    // Two bytes are stored for each UTF-16 unit, so a text of 5 units has length 10. The minimum
    // is taken in size_t, before the value is narrowed to 32 bits.
    record.textLength =
        static_cast<int32_t>(std::min<size_t>(2 * paragraph.text.size(), static_cast<size_t>(INT32_MAX)));

    if (record.kind == kQvbfIllustration)
    {
        // An illustration keeps its image number in the field that holds the width for other
        // kinds. The number is required, but it is not compared with the list of images, so a
        // description can point at an image that does not exist.
        record.widthOrImage =
            static_cast<int32_t>(IntegerOf(object.value("image"), where + "image", INT32_MIN, INT32_MAX));
        const auto width = static_cast<int32_t>(
            object.contains("width") ? IntegerOf(object.value("width"), where + "width", INT32_MIN, INT32_MAX) : 0);
        const auto height = static_cast<int32_t>(
            object.contains("height") ? IntegerOf(object.value("height"), where + "height", INT32_MIN, INT32_MAX) : 0);
        record.SetImageSize(width, height);
    }
    else
    {
        // Without a given width, the field gets the display width of the text, in which full-width
        // characters count 2: "字a" gives 3.
        record.widthOrImage =
            object.contains("width")
                ? static_cast<int32_t>(IntegerOf(object.value("width"), where + "width", INT32_MIN, INT32_MAX))
                : QvbfDisplayWidth(paragraph.text);
    }
    // Runs after both branches, so it replaces an image number as well as a width. An illustration
    // still needs "image", since that was read first.
    if (object.contains("widthOrImage"))
        record.widthOrImage =
            static_cast<int32_t>(IntegerOf(object.value("widthOrImage"), where + "widthOrImage", INT32_MIN, INT32_MAX));
    // Changes only the stored length and leaves the text alone, so the two can disagree on
    // purpose. Negative lengths are accepted; the upper end is 1 << 28, or 268435456 bytes.
    if (object.contains("textLength"))
        record.textLength =
            static_cast<int32_t>(IntegerOf(object.value("textLength"), where + "textLength", INT32_MIN, 1 << 28));
    if (object.contains("place"))
    {
        const QJsonValue place = object.value("place");
        if (!place.isString() || place.toString().toLatin1().size() > kQvbfPlaceSize - 1)
            throw BadInput(where + "place must be a text of at most 15 characters");
        // The flag is set even when the text is empty, which keeps an empty place apart from a
        // place that was not given.
        paragraph.overridePlace = true;
        paragraph.placeText = place.toString().toLatin1().toStdString();
    }
    return paragraph;
}

// A "file" text wins over "base64" when both are given. With neither key the image is made with no
// bytes, which is not an error.
QvbfWriterImage ImageOf(const QJsonValue &value, size_t index, const QString &folder)
{
    const std::string where = "image " + std::to_string(index) + ": ";
    if (!value.isObject())
        throw BadInput(where + "must be an object");
    const QJsonObject object = value.toObject();
    QvbfWriterImage image;
    QByteArray bytes;
    if (object.value("file").isString())
    {
        const QString name = object.value("file").toString();
        // A relative name is joined to the folder of the description, so the result does not
        // depend on the directory the program is started from.
        QFile file(QFileInfo(name).isAbsolute() ? name : folder + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            throw BadInput(where + "cannot read " + file.fileName().toStdString());
        bytes = file.readAll();
    }
    else if (object.value("base64").isString())
    {
        bytes = QByteArray::fromBase64(object.value("base64").toString().toLatin1());
    }
    else if (!object.value("file").isUndefined() || !object.value("base64").isUndefined())
    {
        // Reached only when neither key holds a text but at least one is present, as in {"file":
        // 5}.
        throw BadInput(where + "file and base64 must be texts");
    }
    image.bytes.assign(bytes.begin(), bytes.end());
    const std::string label = object.value("label").toString().toUtf8().toStdString();
    std::string ansiLabel;
    if (!platform::Utf8ToAnsi(label, ansiLabel))
        throw BadInput(where + "the label cannot be written in the system code page");
    // The label is counted in code page bytes, not characters. At most size - 1 of them are
    // copied, so a longer label is cut without an error and the last byte of the field is never
    // written here.
    std::memcpy(image.label.data(), ansiLabel.data(), std::min(ansiLabel.size(), image.label.size() - 1));
    return image;
}

// Builds the whole content in memory and throws at the first mistake. Nothing is written here, so
// a wrong description stops the program before the output is touched.
QvbfBookContent ReadDescription(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw BadInput("cannot read " + path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (document.isNull())
        throw BadInput(path + ": " + error.errorString().toStdString() + " at offset " + std::to_string(error.offset));
    if (!document.isObject())
        throw BadInput(path + ": the description must be an object");
    const QJsonObject root = document.object();
    const QString folder = QFileInfo(file).absolutePath();

    QvbfBookContent content;
    if (!root.value("catalog").isUndefined())
    {
        if (!root.value("catalog").isString())
            throw BadInput("catalog must be a text");
        if (!platform::Utf8ToAnsi(root.value("catalog").toString().toUtf8().toStdString(), content.catalog))
            throw BadInput("the catalog cannot be written in the system code page");
    }
    // toArray gives an empty list for a value of another type, so the type is checked separately
    // below, before the list is used.
    const QJsonArray paragraphs = root.value("paragraphs").toArray();
    if (!root.value("paragraphs").isUndefined() && !root.value("paragraphs").isArray())
        throw BadInput("paragraphs must be a list");
    for (int i = 0; i < paragraphs.size(); ++i)
    {
        // Plain texts go through ParagraphOf too, for its checks and defaults. Only their text,
        // style and line start are used afterwards; the kind, width and length come from
        // QvbfTextRuns.
        const QvbfWriterParagraph given = ParagraphOf(paragraphs.at(i), static_cast<size_t>(i));
        if (!IsPlainText(paragraphs.at(i).toObject()))
        {
            content.paragraphs.push_back(given);
            continue;
        }
        // One entry can become several stored paragraphs, which moves the ones after it. The
        // indexes in "pageNumbers" are copied unchanged, so they have to count stored paragraphs
        // rather than entries of the description.
        for (QvbfWriterParagraph &run : QvbfTextRuns(given.text, given.record.style, given.record.lineStart))
            content.paragraphs.push_back(std::move(run));
    }
    if (!root.value("images").isUndefined() && !root.value("images").isArray())
        throw BadInput("images must be a list");
    const QJsonArray images = root.value("images").toArray();
    for (int i = 0; i < images.size(); ++i)
        content.images.push_back(ImageOf(images.at(i), static_cast<size_t>(i), folder));
    if (!root.value("pageNumbers").isUndefined() && !root.value("pageNumbers").isArray())
        throw BadInput("pageNumbers must be a list");
    const QJsonArray pageNumbers = root.value("pageNumbers").toArray();
    // The number of entries has to fit the signed 16-bit type that pageNumberCount also uses.
    if (pageNumbers.size() > INT16_MAX)
        throw BadInput("at most 32767 pageNumbers");
    for (int k = 0; k < pageNumbers.size(); ++k)
    {
        const std::string where = "pageNumbers " + std::to_string(k);
        const QJsonValue value = pageNumbers.at(k);
        QvbfPageNumberEntry entry;
        // [0, 17, 0] sets all three fields; a bare 17 sets only the paragraph and leaves the outer
        // two at their defaults. A list of any other length falls through to the error.
        if (value.isArray() && value.toArray().size() == 3)
        {
            const QJsonArray fields = value.toArray();
            entry.leading = static_cast<int32_t>(IntegerOf(fields.at(0), where, INT32_MIN, INT32_MAX));
            entry.paragraphIndex = static_cast<int32_t>(IntegerOf(fields.at(1), where, INT32_MIN, INT32_MAX));
            entry.trailing = static_cast<int32_t>(IntegerOf(fields.at(2), where, INT32_MIN, INT32_MAX));
        }
        else if (value.isDouble())
        {
            entry.paragraphIndex = static_cast<int32_t>(IntegerOf(value, where, INT32_MIN, INT32_MAX));
        }
        else
        {
            throw BadInput(where + " must be [a, paragraph, b] or a paragraph number");
        }
        content.pageNumbers.push_back(entry);
    }
    // The count is set apart from the list and is not compared with it, so a book can state 3
    // while holding another number of entries. Left out, it stays unset.
    if (root.contains("pageNumberCount"))
        content.pageNumberCount =
            static_cast<int16_t>(IntegerOf(root.value("pageNumberCount"), "pageNumberCount", INT16_MIN, INT16_MAX));
    return content;
}

// ----- synthetic books -----

uint64_t Mix(uint64_t x)
{
    // Each step can be undone (adding a constant, xor with the value's own shifted bits,
    // multiplying by an odd number), so two different inputs never give the same result. Unsigned
    // overflow simply wraps.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A small generator seeded per paragraph, so any paragraph can be made on its own.
class Random
{
public:
    // The seed is mixed once before use, so neighbouring seeds such as text numbers 7 and 8 do not
    // start with similar states.
    explicit Random(uint64_t seed) : m_state(Mix(seed)) {}
    uint32_t Next()
    {
        // The new state is the mixed old one, and its upper half is handed out. A sequence
        // therefore depends on the seed and the number of draws: an added or removed draw changes
        // everything drawn after it.
        m_state = Mix(m_state);
        return static_cast<uint32_t>(m_state >> 32);
    }
    // A limit of 0 returns 0 without a draw, which avoids a division by zero and leaves the state
    // as it was.
    uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : Next() % limit; }
    // Both ends are included: Between(2, 14) is 2 + Below(13), so 2 to 14. The high end must not
    // be below the low one, as the subtraction is unsigned.
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }

private:
    uint64_t m_state;
};

// Each character here takes a single UTF-16 unit, so picking one array element gives a whole
// character.
const char16_t kChinese[] =
    u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产"
    u"种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把"
    u"性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第"
    u"山庙书读春秋风雨花月江河湖海云雪";
const char16_t kChinesePunctuation[] = u"，。、；：！？";
// Both text makers draw with Below(20), the length of this list, so the two numbers have to change
// with it. The words must stay ASCII because their bytes are widened one by one.
const char *const kLatinWords[] = {"the",    "reader", "library", "page",  "book",   "chapter", "light",
                                   "river",  "stone",  "winter",  "quiet", "letter", "window",  "garden",
                                   "number", "paper",  "evening", "road",  "north",  "silver"};

std::u16string ChineseText(Random &random, uint32_t characters)
{
    std::u16string text;
    // The loop can end 6 units past the goal, when a seven-letter word starts one unit short of
    // it, and the full stop adds one more. The 8 extra units cover that.
    text.reserve(characters + 8);
    // One is taken off for the zero that ends the literal, which must not be drawn as a character.
    const size_t choices = sizeof kChinese / sizeof kChinese[0] - 1;
    while (text.size() < characters)
    {
        const uint32_t roll = random.Below(100);
        // Punctuation never opens a text: on an empty one, rolls 0 to 5 fall through to the Latin
        // word. A word thus has 9 chances in 100 at the start and 3 in 100 later.
        if (roll < 6 && !text.empty())
            text.push_back(kChinesePunctuation[random.Below(7)]);
        else if (roll < 9)
        {
            // A Latin word inside Chinese text.
            for (const char *p = kLatinWords[random.Below(20)]; *p != '\0'; ++p)
                text.push_back(static_cast<char16_t>(*p));
        }
        else
            text.push_back(kChinese[random.Below(static_cast<uint32_t>(choices))]);
    }
    // Added whatever the length, so the result is never empty, even for 0 characters.
    text.push_back(u'。');
    return text;
}

std::u16string LatinText(Random &random, uint32_t characters)
{
    std::u16string text;
    while (text.size() < characters)
    {
        // About one gap in twelve is a comma, and the check below then puts a space after it, so
        // words are always parted by " " or ", ".
        if (!text.empty())
            text.push_back(random.Below(12) == 0 ? u',' : u' ');
        if (!text.empty() && text.back() == u',')
            text.push_back(u' ');
        // The last word is written in full, so the text can be longer than asked: a goal of 1
        // still gives a whole word and a full stop.
        for (const char *p = kLatinWords[random.Below(20)]; *p != '\0'; ++p)
            text.push_back(static_cast<char16_t>(*p));
    }
    text.push_back(u'.');
    return text;
}

// The smallest complete PNG image (1 x 1, one grey pixel); the library never decodes images.
const unsigned char kTinyPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
                                  0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
                                  0x9C, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x4C, 0x17, 0xD7, 0xDF, 0x00,
                                  0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A synthetic book's paragraphs are drawn text by text: each text is written as the blocks the layout
// has for it, as a book written from plain text would be, and the book ends once it holds its count of
// paragraphs. The paragraphs are kept (a record and where its text lies), since the writer asks for them
// in its storage order. With whole texts, each text is one paragraph (Latin words in Chinese text then
// stand in full-width cells), made again when the writer asks for it: the mix of paragraphs the layout
// benchmark has always been measured with.
class SyntheticBook : public QvbfWriteSource
{
public:
    // The counts follow from the size: 1000 paragraphs give 5 images and 34 page numbers. There is
    // always at least one image, since illustrations draw an image number below this count.
    SyntheticBook(int32_t paragraphs, uint64_t seed, bool wholeTexts)
        : m_paragraphs(paragraphs), m_seed(seed), m_wholeTexts(wholeTexts),
          m_images(std::max<int32_t>(1, std::min<int32_t>(500, paragraphs / 200))),
          m_pageNumbers(static_cast<int16_t>(std::min<int32_t>(INT16_MAX, paragraphs / 30 + 1)))
    {
        if (m_wholeTexts)
            return;
        m_records.reserve(static_cast<size_t>(paragraphs));
        m_textStarts.reserve(static_cast<size_t>(paragraphs) + 1);
        // The break leaves only the inner loop; the outer condition then ends the drawing. The
        // last text may thus lose its final blocks so that the book holds exactly the count asked
        // for. A count of 0 draws nothing.
        for (uint64_t text = 0; m_records.size() < static_cast<size_t>(paragraphs); ++text)
            for (QvbfWriterParagraph &paragraph : Drawn(text))
            {
                if (m_records.size() == static_cast<size_t>(paragraphs))
                    break;
                m_records.push_back(paragraph.record);
                m_textStarts.push_back(m_texts.size());
                m_texts += paragraph.text;
            }
        // One extra start marks the end of the last text, so Paragraph can read the entry at + 1
        // for every index.
        m_textStarts.push_back(m_texts.size());
    }

    int16_t PageNumberCount() override { return m_pageNumbers; }
    int32_t ParagraphCount() override { return m_paragraphs; }
    int32_t ImageCount() override { return m_images; }

    bool Catalog(std::string &text, std::string &) override
    {
        std::string utf8;
        // One chapter for each started thousand, at most 200. For 5000 paragraphs there are 6
        // chapters 833 apart, so the second line names paragraph 833 and the sixth 4165.
        const int chapters = std::min(200, m_paragraphs / 1000 + 1);
        for (int c = 1; c <= chapters; ++c)
            utf8 += "第" + std::to_string(c) + "章\t" + std::to_string((c - 1) * std::max(1, m_paragraphs / chapters)) +
                    "\r\n";
        return platform::Utf8ToAnsi(utf8, text);
    }

    bool Paragraph(int32_t index, QvbfWriterParagraph &paragraph, std::string &) override
    {
        if (m_wholeTexts)
        {
            // The text number alone seeds the drawing, so the same index gives the same paragraph
            // however often and in whatever order it is asked for. In this mode Drawn returns
            // exactly one paragraph, so front() is all of it.
            paragraph = std::move(Drawn(static_cast<uint64_t>(index)).front());
            return true;
        }
        const auto at = static_cast<size_t>(index);
        paragraph.record = m_records[at];
        paragraph.text = m_texts.substr(m_textStarts[at], m_textStarts[at + 1] - m_textStarts[at]);
        return true;
    }

    bool Image(int32_t index, QvbfWriterImage &image, std::string &) override
    {
        // Every image has the same bytes; only the label tells them apart.
        image.bytes.assign(std::begin(kTinyPng), std::end(kTinyPng));
        std::snprintf(image.label.data(), image.label.size(), "img%d", index);
        return true;
    }

    bool PageNumberTable(std::string &bytes, std::string &) override
    {
        bytes.assign(static_cast<size_t>(m_pageNumbers) * kQvbfPageNumberEntrySize, '\0');
        for (int32_t k = 0; k < m_pageNumbers; ++k)
        {
            QvbfPageNumberEntry entry;
            // Spreads the entries evenly, from 0 to below the paragraph count: with 1000
            // paragraphs and 34 entries, the last is 33 * 1000 / 34 = 970. The product is taken in
            // 64 bits because it can exceed 32.
            entry.paragraphIndex = static_cast<int32_t>(static_cast<int64_t>(k) * m_paragraphs / m_pageNumbers);
            entry.Encode(reinterpret_cast<uint8_t *>(bytes.data()) + static_cast<size_t>(k) * kQvbfPageNumberEntrySize);
        }
        return true;
    }

private:
    // Text number n of the book: one paragraph (an illustration, a page break, an inline run or a
    // remark), or the blocks of one text.
    std::vector<QvbfWriterParagraph> Drawn(uint64_t n) const
    {
        Random random(m_seed * 0x100000001B3ULL + n);
        QvbfWriterParagraph paragraph;
        QvbfParagraphRecord &record = paragraph.record;
        char kind = kQvbfFullWidthBlock;
        char style = 't';
        char lineStart = '0';
        std::u16string text;
        // One roll picks the sort of text, and the limits below are running totals out of 100:
        // rolls 4 to 51, for example, give 48 in 100 to ordinary Chinese body text. Moving one
        // limit changes the shares on both sides of it.
        const uint32_t roll = random.Below(100);
        if (n == 0 || roll < 4)
        {
            // The first text always gets style '1', as Below(1) can only be 0; later ones get '1'
            // to '5'.
            style = static_cast<char>('1' + random.Below(n == 0 ? 1 : 5));
            text = ChineseText(random, random.Between(2, 14));
        }
        else if (roll < 52)
            text = ChineseText(random, random.Between(4, 90));
        else if (roll < 58)
        {
            lineStart = '1';
            text = ChineseText(random, random.Between(2, 40));
        }
        else if (roll < 72)
        {
            // This kind is used only with whole texts. Otherwise QvbfTextRuns chooses the kinds
            // from the text itself.
            kind = kQvbfHalfWidthBlock;
            text = LatinText(random, random.Between(10, 160));
        }
        else if (roll < 89)
        {
            // An inline run or a remark: one paragraph of its own.
            record.lineStart = '1';
            // These paragraphs are returned as they are in both modes and are never split into
            // blocks, so their length and width are filled in here.
            if (roll < 82)
            {
                record.kind = kQvbfInlineRun;
                record.style = 't';
                paragraph.text = random.Below(2) ? LatinText(random, random.Between(1, 12))
                                                 : ChineseText(random, random.Between(1, 6));
            }
            else
            {
                record.kind = kQvbfRemark;
                record.style = static_cast<char>('1' + random.Below(3));
                paragraph.text = ChineseText(random, random.Between(5, 40));
            }
            record.textLength = static_cast<int32_t>(2 * paragraph.text.size());
            record.widthOrImage = QvbfDisplayWidth(paragraph.text);
            return {paragraph};
        }
        else if (roll < 94)
        {
            record.kind = kQvbfIllustration;
            record.style = 't';
            record.lineStart = '0';
            record.widthOrImage = static_cast<int32_t>(random.Below(static_cast<uint32_t>(m_images)));
            static const int32_t sizes[][2] = {{640, 480}, {1200, 900}, {300, 200}, {800, 1600}, {96, 96}};
            const auto &size = sizes[random.Below(5)];
            // The size shown is independent of the image bytes, which are the same 1 x 1 picture
            // for all of them.
            record.SetImageSize(size[0], size[1]);
            return {paragraph};
        }
        else if (roll < 97)
        {
            record.kind = kQvbfPageBreak;
            record.style = 't';
            record.lineStart = '0';
            return {paragraph};
        }
        else
            text = ChineseText(random, random.Between(100, 400));
        if (!m_wholeTexts)
            return QvbfTextRuns(text, style, lineStart);
        record.kind = kind;
        record.style = style;
        record.lineStart = lineStart;
        // The length and the width have to be taken before the text is moved into the paragraph
        // below.
        record.textLength = static_cast<int32_t>(2 * text.size());
        record.widthOrImage = QvbfDisplayWidth(text);
        paragraph.text = std::move(text);
        return {paragraph};
    }

    int32_t m_paragraphs;
    uint64_t m_seed;
    bool m_wholeTexts;
    int32_t m_images;
    int16_t m_pageNumbers;
    // Filled in the constructor together with the two members below, and left empty with whole
    // texts. Entry i of the records belongs to the text from start i to start i + 1.
    std::vector<QvbfParagraphRecord> m_records;
    std::vector<size_t> m_textStarts; // where each paragraph's text begins in m_texts, and where the last ends
    std::u16string m_texts;
};

// ----- command line -----

int Usage(const char *message)
{
    std::fprintf(stderr,
                 "qvbf-make: %s\n"
                 "usage: qvbf-make --out BOOK.qvbf --from DESCRIPTION.json\n"
                 "       qvbf-make --out BOOK.qvbf --synthetic N [--seed S] [--texts runs|whole]\n",
                 message);
    // Returned by main as the exit code: 2 for a wrong command line, against 1 for a book that
    // could not be made.
    return 2;
}

std::optional<int64_t> NumberArgument(const char *text, int64_t lowest, int64_t highest)
{
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for one of this call.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // end == text means there were no digits, and a character left at end refuses input such as
    // "12x".
    if (errno != 0 || end == text || *end != '\0' || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    const char *out = nullptr;
    const char *from = nullptr;
    std::optional<int64_t> synthetic;
    int64_t seed = 1;
    bool wholeTexts = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Every option takes a value, so this is checked before the name: an unknown option in
        // last place is reported as missing its value. A repeated option keeps the last value.
        if (i + 1 >= argc)
            return Usage(("missing value after " + option).c_str());
        const char *value = argv[++i];
        if (option == "--out")
            out = value;
        else if (option == "--from")
            from = value;
        else if (option == "--synthetic")
        {
            synthetic = NumberArgument(value, 0, INT32_MAX);
            if (!synthetic)
                return Usage("--synthetic needs a paragraph count from 0 to 2147483647");
        }
        else if (option == "--seed")
        {
            const auto number = NumberArgument(value, INT64_MIN, INT64_MAX);
            if (!number)
                return Usage("--seed needs a whole number");
            seed = *number;
        }
        else if (option == "--texts")
        {
            if (std::string(value) != "runs" && std::string(value) != "whole")
                return Usage("--texts is runs or whole");
            wholeTexts = std::string(value) == "whole";
        }
        else
            return Usage(("unknown option " + option).c_str());
    }
    // The comparison is true when both sources are given and when neither is. It asks whether the
    // count was given, not whether it is zero, so --synthetic 0 makes an empty book.
    if (out == nullptr || (from == nullptr) == !synthetic)
        return Usage("give --out and one of --from and --synthetic");

    std::string outPath;
    if (!platform::Utf8ToAnsi(out, outPath))
        return Usage("the output path cannot be written in the system code page");
    try
    {
        QvbfWriter writer;
        bool written = false;
        if (synthetic)
        {
            // A negative seed is accepted and wraps to a large unsigned number, so -1 is a seed of
            // its own.
            SyntheticBook book(static_cast<int32_t>(*synthetic), static_cast<uint64_t>(seed), wholeTexts);
            written = writer.Write(outPath, book);
        }
        else
        {
            // The description is read completely before Write is entered, so an error in it leaves
            // a book already at the output path unchanged.
            written = writer.Write(outPath, ReadDescription(from));
        }
        if (!written)
        {
            std::fprintf(stderr, "qvbf-make: %s\n", platform::ToUtf8(writer.LastError()).c_str());
            return 1;
        }
    }
    catch (const BadInput &error)
    {
        std::fprintf(stderr, "qvbf-make: %s\n", error.what());
        return 1;
    }
    catch (const std::exception &error)
    {
        // Catches what is no fault of the description, such as memory running out for a very large
        // --synthetic count.
        std::fprintf(stderr, "qvbf-make: %s\n", error.what());
        return 1;
    }
    return 0;
}

/*
 * Converts text between the system code page, UTF-8 and UTF-16 with iconv. The public functions
 * name a pair of encodings, Convert picks the converter for it and Run does the work; ToWide and
 * FromWide translate between char16_t units and the little-endian bytes iconv handles. A failed
 * conversion answers false and leaves the part converted so far in the output, except in ToUtf8
 * and FromUtf8, which return an empty string.
 */
#include "Platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace platform
{

namespace
{

// One open converter per direction and thread; iconv_open is far dearer than a short conversion.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_handle(iconv_open(to, from)) {}
    ~Converter()
    {
        // iconv_open reports failure as -1; such a handle must not be closed, and Run answers
        // false for it.
        if (m_handle != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_handle);
    }
    // A copy would close the same handle a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts the bytes; false on an invalid or unconvertible sequence. out holds what was converted.
    bool Run(const char *data, size_t length, std::string &out)
    {
        out.clear();
        if (m_handle == reinterpret_cast<iconv_t>(-1))
            return false;
        // Brings the reused handle back to its initial state, whatever the previous text left
        // behind.
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        // Only a first guess, 36 bytes for 10 of input; the loop doubles it when it proves too
        // small.
        out.resize(length * 2 + 16);
        char *in = const_cast<char *>(data);
        size_t inLeft = length;
        size_t used = 0;
        for (;;)
        {
            // Taken anew on each pass, since a resize may have moved the buffer.
            char *dest = out.data() + used;
            size_t destLeft = out.size() - used;
            // Empty text passes a null input, which asks iconv only to reset and write any closing
            // sequence.
            size_t result = iconv(m_handle, inLeft ? &in : nullptr, &inLeft, &dest, &destLeft);
            used = out.size() - destLeft;
            if (result != static_cast<size_t>(-1))
            {
                if (inLeft == 0)
                    break;
                continue;
            }
            // The output is full, but iconv has moved in and inLeft past what it converted, so the
            // next pass carries on from there.
            if (errno == E2BIG)
            {
                out.resize(out.size() * 2);
                continue;
            }
            // Other errors, including a character cut off at the end of the text, stop here with
            // the converted part kept.
            out.resize(used);
            return false;
        }
        out.resize(used);
        return true;
    }

private:
    iconv_t m_handle;
};

bool Convert(const char *to, const char *from, const char *data, size_t length, std::string &out)
{
    // An iconv handle carries conversion state, so threads must not share one. All six are opened
    // on a thread's first call.
    thread_local Converter ansiToUtf16("UTF-16LE", kSystemCodePage);
    thread_local Converter utf16ToAnsi(kSystemCodePage, "UTF-16LE");
    thread_local Converter utf8ToUtf16("UTF-16LE", "UTF-8");
    thread_local Converter utf16ToUtf8("UTF-8", "UTF-16LE");
    thread_local Converter ansiToUtf8("UTF-8", kSystemCodePage);
    thread_local Converter utf8ToAnsi(kSystemCodePage, "UTF-8");
    const bool fromAnsi = std::strcmp(from, kSystemCodePage) == 0;
    const bool toAnsi = std::strcmp(to, kSystemCodePage) == 0;
    const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
    Converter *converter = nullptr;
    // A source that is neither the system code page nor UTF-8 counts as UTF-16LE, and an untested
    // target falls to the last choice of its branch, so a new pair needs its own converter and
    // branch.
    if (fromAnsi)
        converter = std::strcmp(to, "UTF-8") == 0 ? &ansiToUtf8 : &ansiToUtf16;
    else if (fromUtf8)
        converter = toAnsi ? &utf8ToAnsi : &utf8ToUtf16;
    else
        converter = toAnsi ? &utf16ToAnsi : &utf16ToUtf8;
    return converter->Run(data, length, out);
}

bool ToWide(const char *from, std::string_view text, std::u16string &out)
{
    std::string bytes;
    bool ok = Convert("UTF-16LE", from, text.data(), text.size(), bytes);
    out.resize(bytes.size() / 2);
    // Low byte first whatever the host's order: 2D 4E becomes 0x4E2D.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return ok;
}

bool FromWide(const char *to, std::u16string_view wide, std::string &out)
{
    std::string bytes(wide.size() * 2, '\0');
    // Surrogate pairs pass as two units in their order, and iconv joins them.
    for (size_t i = 0; i < wide.size(); ++i)
    {
        bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    return Convert(to, "UTF-16LE", bytes.data(), bytes.size(), out);
}

} // namespace

bool AnsiToUtf16(std::string_view ansi, std::u16string &out)
{
    return ToWide(kSystemCodePage, ansi, out);
}

bool Utf16ToAnsi(std::u16string_view wide, std::string &out)
{
    return FromWide(kSystemCodePage, wide, out);
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string &out)
{
    return ToWide("UTF-8", utf8, out);
}

bool Utf16ToUtf8(std::u16string_view wide, std::string &out)
{
    return FromWide("UTF-8", wide, out);
}

bool AnsiToUtf8(std::string_view ansi, std::string &out)
{
    return Convert("UTF-8", kSystemCodePage, ansi.data(), ansi.size(), out);
}

bool Utf8ToAnsi(std::string_view utf8, std::string &out)
{
    return Convert(kSystemCodePage, "UTF-8", utf8.data(), utf8.size(), out);
}

std::string ToUtf8(std::string_view ansi)
{
    std::string out;
    // Drops the partial text. An empty result can also mean empty input; AnsiToUtf8 tells the two
    // apart.
    if (!AnsiToUtf8(ansi, out))
        out.clear();
    return out;
}

std::string FromUtf8(std::string_view utf8)
{
    std::string out;
    // A character that the system code page lacks can fail here too, and the whole text is then
    // dropped.
    if (!Utf8ToAnsi(utf8, out))
        out.clear();
    return out;
}

} // namespace platform

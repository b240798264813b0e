#include "EBookLib/JpegWriter.h"

#include "Platform/CodePage.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <jpeglib.h>

namespace
{

// The codec reports errors through error_exit, which by default ends the process; ours jumps back.
struct CodecError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnCodecError(j_common_ptr info)
{
    auto *error = reinterpret_cast<CodecError *>(info->err);
    error->manager.format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

void OnCodecMessage(j_common_ptr)
{
    // Warnings are not printed.
}

// Sets up the codec object info (compressor or decompressor) with our error handling and runs the
// steps on it; false with the codec's message when a step failed. The steps must hold no object that
// needs a destructor, because a codec error leaves them by longjmp.
template <class Info, class Steps> bool RunCodec(Info &info, char *message, Steps &&steps)
{
    CodecError error;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnCodecError;
    error.manager.output_message = OnCodecMessage;
    error.message[0] = '\0';
    if (setjmp(error.jump))
    {
        std::memcpy(message, error.message, JMSG_LENGTH_MAX);
        jpeg_destroy(reinterpret_cast<j_common_ptr>(&info));
        return false;
    }
    steps();
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&info));
    return true;
}

bool CompressToFile(std::FILE *file, const unsigned char *rgb, int width, int height, int stride, int quality,
                    char *message)
{
    jpeg_compress_struct info;
    return RunCodec(info, message, [&] {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row =
                const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(stride));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    });
}

bool ReadHeader(std::FILE *file, int *width, int *height, char *message)
{
    jpeg_decompress_struct info;
    return RunCodec(info, message, [&] {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        *width = static_cast<int>(info.image_width);
        *height = static_cast<int>(info.image_height);
    });
}

} // namespace

bool WriteJpegFile(const std::string &path, const unsigned char *rgb, int width, int height, int stride, int quality,
                   std::string &error)
{
    // The format stores each side in 16 bits and the codec refuses sides beyond 65500.
    if (!rgb || width < 1 || height < 1 || width > 65500 || height > 65500 || stride < 3 * width || quality < 1 ||
        quality > 100)
    {
        error = "图片参数错误";
        return false;
    }
    std::string fileName;
    if (!platform::AnsiToUtf8(path, fileName))
    {
        error = "文件名无效：" + path;
        return false;
    }
    std::FILE *file = std::fopen(fileName.c_str(), "wb");
    if (!file)
    {
        error = "不能创建文件：" + path + "，" + std::strerror(errno);
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    bool written = CompressToFile(file, rgb, width, height, stride, quality, message);
    if (!written)
        error = std::string("JPEG编码错误：") + message;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (std::fclose(file) != 0 || !flushed)
    {
        if (written)
            error = "写文件错误：" + path;
        written = false;
    }
    if (!written)
    {
        std::error_code ignored;
        std::filesystem::remove(fileName, ignored);
    }
    return written;
}

bool ReadJpegSize(const std::string &path, int &width, int &height, std::string &error)
{
    std::string fileName;
    if (!platform::AnsiToUtf8(path, fileName))
    {
        error = "文件名无效：" + path;
        return false;
    }
    std::FILE *file = std::fopen(fileName.c_str(), "rb");
    if (!file)
    {
        error = "不能打开文件：" + path;
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    int w = 0;
    int h = 0;
    const bool read = ReadHeader(file, &w, &h, message);
    std::fclose(file);
    if (!read)
    {
        error = std::string("JPEG文件错误：") + message;
        return false;
    }
    width = w;
    height = h;
    return true;
}

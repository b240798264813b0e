/*
 * Compresses RGB rows to JPEG and reads the pixel size from a JPEG header, both through libjpeg.
 * CompressToMemory and ReadHeader each hand their codec calls as a lambda to RunCodec, which turns
 * a codec error into false and a message. The public functions check arguments, add the error
 * texts and do the file reading and writing around these two.
 */
#include "EBookLib/JpegWriter.h"

#include "Platform/CodePage.h"
#include "Platform/PlatformFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace
{

// The codec reports errors through error_exit, which by default ends the process; ours jumps back.
struct CodecError
{
    // Must stay the first member: OnCodecError gets a pointer to this manager and casts it to the
    // whole CodecError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Runs inside the codec at a fatal error. The message is formatted before the jump, while the
// codec object still holds the error's details.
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
    // Zeroed before anything can fail, so that jpeg_destroy finds no memory manager and does
    // nothing when creation itself fails. The error handler is also set before the steps, since
    // creating the object can already report an error.
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnCodecError;
    error.manager.output_message = OnCodecMessage;
    error.message[0] = '\0';
    // Returns 0 when first called and 1 when OnCodecError jumps back here.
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

// The codec allocates the output with malloc; *output is to be freed also after a failure.
bool CompressToMemory(unsigned char **output, unsigned long *size, const unsigned char *rgb, int width, int height,
                      int stride, int quality, char *message)
{
    jpeg_compress_struct info;
    return RunCodec(info, message, [&] {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, output, size);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set first; they also load
        // quantization tables of their own, so the quality comes after them.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        // jpeg_write_scanlines advances next_scanline, which ends the loop. With a stride of 304,
        // row 2 starts at byte 608; the product is taken in size_t so that large images do not
        // overflow int.
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row =
                const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(stride));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    });
}

// Parses only as far as the header and decodes no pixels, so damage in the image data further on
// is not noticed.
bool ReadHeader(const std::string &bytes, int *width, int *height, char *message)
{
    jpeg_decompress_struct info;
    return RunCodec(info, message, [&] {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        jpeg_read_header(&info, TRUE);
        *width = static_cast<int>(info.image_width);
        *height = static_cast<int>(info.image_height);
    });
}

} // namespace

// Leaves bytes as they were on failure. The stride may exceed the row for padding but not fall
// short of it: a width of 100 needs at least 300. The sides are checked before 3 * width is
// computed, which keeps that product within int.
bool EncodeJpeg(const unsigned char *rgb, int width, int height, int stride, int quality, std::string &bytes,
                std::string &error)
{
    // The format stores each side in 16 bits and the codec refuses sides beyond 65500.
    if (!rgb || width < 1 || height < 1 || width > 65500 || height > 65500 || stride < 3 * width || quality < 1 ||
        quality > 100)
    {
        error = "图片参数错误";
        return false;
    }
    unsigned char *encoded = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool compressed = CompressToMemory(&encoded, &size, rgb, width, height, stride, quality, message);
    // Takes the buffer before the result is looked at, so it is freed on the failure return and
    // also when the assignment below throws.
    const std::unique_ptr<unsigned char, decltype(&std::free)> holder(encoded, &std::free);
    if (!compressed)
    {
        error = std::string("JPEG编码错误：") + message;
        return false;
    }
    bytes.assign(reinterpret_cast<const char *>(encoded), size);
    return true;
}

// The whole image is encoded in memory before the file is touched, so bad arguments or a codec
// error leave an existing file alone.
bool WriteJpegFile(const std::string &path, const unsigned char *rgb, int width, int height, int stride, int quality,
                   std::string &error)
{
    const platform::FilePath fileName = platform::FilePath::Ansi(path);
    std::string encoded;
    if (!EncodeJpeg(rgb, width, height, stride, quality, encoded, error))
        return false;
    if (!fileName.Valid())
    {
        error = "文件名无效：" + path;
        return false;
    }
    int writeError = 0;
    if (!platform::WriteFileAtomically(fileName, encoded, writeError, 0666))
    {
        error = "写文件错误：" + path + "，" + std::strerror(writeError);
        return false;
    }
    return true;
}

bool ReadJpegSizeOfBytes(const std::string &bytes, int &width, int &height, std::string &error)
{
    char message[JMSG_LENGTH_MAX] = {};
    int w = 0;
    int h = 0;
    if (!ReadHeader(bytes, &w, &h, message))
    {
        error = std::string("JPEG文件错误：") + message;
        return false;
    }
    // The caller's variables change only after the header was read.
    width = w;
    height = h;
    return true;
}

bool ReadJpegSize(const std::string &path, int &width, int &height, std::string &error)
{
    std::string bytes;
    int readError = 0;
    if (!platform::ReadWholeFile(platform::FilePath::Ansi(path), bytes, readError))
    {
        // A name that cannot be converted is told apart from a file that cannot be opened by
        // testing the converted path again.
        error = readError == ENOENT && !platform::FilePath::Ansi(path).Valid() ? "文件名无效：" + path
                                                                               : "不能打开文件：" + path;
        return false;
    }
    return ReadJpegSizeOfBytes(bytes, width, height, error);
}

#pragma once

// JPEG files of page images: writing RGB pixels at a given quality, and reading the pixel size of an
// existing JPEG file. Paths are in the system code page. The codec's own errors never end the process;
// they come back as a text.

#include <string>

// Writes width x height RGB pixels (3 bytes each, rows stride bytes apart) as a baseline JPEG file of
// the given quality (1 to 100). A file left half written by a failure is removed.
bool WriteJpegFile(const std::string &path, const unsigned char *rgb, int width, int height, int stride, int quality,
                   std::string &error);

// The same as JPEG bytes in memory, for callers that store the image themselves.
bool EncodeJpeg(const unsigned char *rgb, int width, int height, int stride, int quality, std::string &bytes,
                std::string &error);

// The pixel size from JPEG bytes' header.
bool ReadJpegSizeOfBytes(const std::string &bytes, int &width, int &height, std::string &error);

// The pixel size from a JPEG file's header.
bool ReadJpegSize(const std::string &path, int &width, int &height, std::string &error);

#pragma once

// Splitting, joining and aligning texts, byte-size, GUID and hex texts, pinyin initials and the
// full-width forms of GBK texts. Texts are GBK bytes; lists of texts are vectors.

#include <cstdint>
#include <string>
#include <vector>

// Splits the first length bytes of the text at every separator byte. Empty entries between
// separators are kept; a separator at the very end adds nothing. The list is emptied first;
// the result is the number of entries.
int SplitString(const char *text, int length, char separator, std::vector<std::string> &list);
// The same with a separator text; a null or empty separator gives the whole text as one entry.
int SplitStringByText(const char *text, int length, const char *separator, std::vector<std::string> &list);
// Every piece between separators, empty ones included: "a." gives "a" and "", an empty text one empty piece.
std::vector<std::string> SplitKeepingEmpty(const std::string &text, char separator);

// Joins the entries with the separator; empty entries at the front leave no separator behind.
void JoinString(const std::vector<std::string> &list, char separator, std::string &text);
void JoinStringByText(const std::vector<std::string> &list, const std::string &separator, std::string &text);

// Aligns the text to the width: PadTextLeft fills in front, PadTextRight behind. A longer text is cut
// by the letter: 'L' keeps the last width bytes, 'R' the first; any other letter leaves it whole.
void PadTextLeft(std::string &text, int width, char fill, char cut);
void PadTextRight(std::string &text, int width, char fill, char cut);

// Each GB2312 Chinese character replaced by the capital initial of its pinyin; other bytes copied.
void GetPinyinInitials(const std::string &text, std::string &initials);

// ASCII characters to their GB2312 full-width forms (0xA3, byte + 0x80) and back.
void ToFullWidth(std::string &text);
void ToHalfWidth(std::string &text);

// "1.50 KB", "3.00 GB", "1023 Byte".
std::string FormatByteSize(int64_t size);

// A new GUID as 32 lower-case hex digits; empty when none could be made.
void CreateGuidString(std::string &text);

// Lower-case hex digits followed by a zero byte: ByteToHex writes 3 bytes, BytesToHex 2 * count + 1.
void ByteToHex(char *buffer, unsigned char byte);
void BytesToHex(char *buffer, const unsigned char *bytes, int count);
// Reads pairs of hex digits into bytes (length / 2 of them); an odd length writes nothing.
void HexToBytes(unsigned char *buffer, const char *hex, int length);

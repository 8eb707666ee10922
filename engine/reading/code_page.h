// The single-byte code page of documents that are not UTF-8 (Windows-1252), and UTF-8 for one character:
// how a byte of such a document, or a setting that holds one, becomes text for the user.
#pragma once

#include <string>

// The character a Windows-1252 byte stands for. The five bytes the code page leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same number, as the system's conversion gives.
char32_t Windows1252CodePoint(unsigned char byte);

// The UTF-8 bytes of one character (empty for a surrogate or a value above U+10FFFF).
std::string CodePointToUtf8(char32_t codePoint);

// Turning a cell's bytes into what the grid draws: the text bound of a cell, qualifier un-doubling and
// decoding with the document's codec.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <cstddef>
#include <string>

#include "shell/grid_data_source.h"

// The smallest advance of the printable ASCII characters of a font, at least one pixel: no line of
// width w holds more than w / this characters.
int32_t NarrowestAdvance(const QFontMetrics& metrics);

// How much text can fill a text rectangle of the given size. Bytes per line allow for UTF-8 (a
// character can take four bytes), so the bound never cuts a line that would still show.
CellTextBound CellTextBoundFor(int32_t width, int32_t height, int32_t lineSpacing, int32_t narrowestAdvance, bool wrap,
                               bool utf8);

// Replaces every doubled qualifier qq by one q, in place; returns the new length.
size_t UndoubleQualifier(char* text, size_t length, char qualifier);

// Decodes a document's bytes: UTF-8 (invalid bytes become U+FFFD) or Windows-1252. A text cut short
// loses an incomplete UTF-8 sequence at its end instead of showing a replacement character.
QString DecodeCellBytes(const char* text, size_t length, bool utf8, bool truncated = false);

// The other way: text the user typed as the document's bytes (UTF-8, or Windows-1252 with '?' for a
// character that code page lacks).
std::string EncodeCellText(const QString& text, bool utf8);

#pragma once
// Texts read from data files as bytes, made into display text.

#include <string_view>

#include <QString>

namespace tv {

// UTF-8 when the bytes are UTF-8 (a character cut short at the end, as a
// 35-byte name cut can leave, is dropped); otherwise each byte is taken as
// Latin-1, so an 8-bit name never shows replacement marks.
QString TextOfBytes(std::string_view bytes);

} // namespace tv

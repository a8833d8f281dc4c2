#pragma once
// Pictures we draw ourselves: the program's emblem, a gear, and the 18 x 18
// button glyphs, each at the size asked for.

#include <QIcon>
#include <QPixmap>

namespace tv {

QPixmap DrawEmblem(int width, int height);
// The emblem at the sizes desktops ask for, as the program's window icon.
QIcon ProgramIcon();
QPixmap DrawGear(int width, int height);

enum class ButtonGlyph { Yes, OK, No, Cancel };
QPixmap DrawButtonGlyph(ButtonGlyph glyph, bool enabled);
// The glyph in its normal and its disabled state, for a picture button.
QIcon ButtonIcon(ButtonGlyph glyph);

} // namespace tv

// A number as the scene file writes it: six significant digits, as QString::number(v, 'g', 6)
// gives them. A scene of a million spheres writes five million numbers, after every edit for the
// undo stack; made through a QString each, they took a third of the writing.
#pragma once

namespace Reader {

// The longest text floatText writes: "-1.23457e-38" and room to spare.
constexpr int kFloatTextBytes = 16;

// Writes QString::number(v, 'g', 6) into out as ASCII and returns its length. Zero, infinities,
// NaN, numbers outside 1e-30 to 1e30 and the rare number within a millionth of a tie between two
// roundings take Qt's own function; the rest take a single scaled product.
int floatText(float v, char* out);

}  // namespace Reader

#pragma once
// Small text helpers of the menu and caption refresh.

#include <QString>

namespace tv {

// The first 14 characters of a colour scale caption without their "&".
QString StripAmpersands(const QString& caption);

} // namespace tv

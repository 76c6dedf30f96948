#pragma once

// The one place where the window's QString meets the core's UTF-16 strings. Both hold UTF-16
// code units, so the conversions copy the code units unchanged.

#include <QString>

#include <string>
#include <string_view>

namespace ui {

inline QString toQString(std::u16string_view text)
{
    return QString(reinterpret_cast<QChar const*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string toU16(QString const& text) { return text.toStdU16String(); }

} // namespace ui

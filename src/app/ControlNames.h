#pragma once

#include <string_view>

namespace app {

// The names that screen readers announce for the controls without a caption of their own: the
// call-state log and the field of the port to listen on. The buttons go by their captions, the
// window by its title.
inline constexpr std::u16string_view LogName = u"通话状态日志";
inline constexpr std::u16string_view PortName = u"监听端口";

} // namespace app

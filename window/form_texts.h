// The window's fixed texts.
#pragma once

#include "version.h"

#include <string_view>

namespace quillon::window {

inline constexpr std::u16string_view caption = u"" QUILLON_CAPTION;
inline constexpr std::u16string_view check_button = u"检查";
inline constexpr std::u16string_view remove_button = u"清除病毒";

// The trojans the check knows, in the order of its rules.
inline constexpr std::u16string_view known_trojans =
    u"更新日志：\r\n"
    u"1：365跑跑卡丁车大盗\r\n"
    u"2：金狐跑跑卡丁车大盗\r\n"
    u"3：跑跑偷车贼变种\r\n"
    u"4：魔域跑跑木马变种\r\n"
    u"5: Pirate 2.0\r\n";

}  // namespace quillon::window

// The log's whole text after each outcome, exactly as the user reads it:
// written once here for every suite, in-memory and on the real machine.
#pragma once

#include <string_view>

namespace quillon::testing::log_texts {

inline constexpr std::u16string_view header = u"检测日志：\r\n";

// The check: rule 1 and "none" follow the header directly, rules 2 to 5
// after an empty line.
inline constexpr std::u16string_view kart_thief_365_found =
    u"检测日志：\r\n发现到 365卡丁车大盗，请勿登陆跑跑";
inline constexpr std::u16string_view golden_fox_found =
    u"检测日志：\r\n\r\n发现到 金狐卡丁车大盗，请勿登陆跑跑";
inline constexpr std::u16string_view car_thief_found =
    u"检测日志：\r\n\r\n发现到 跑跑偷车贼变种，请勿登陆跑跑";
inline constexpr std::u16string_view genprotect_found =
    u"检测日志：\r\n\r\n发现到 魔域跑跑木马变种，请勿登陆跑跑";
inline constexpr std::u16string_view pirate_found = u"检测日志：\r\n\r\n发现到 Pirate 2.0，可清除...";
inline constexpr std::u16string_view nothing_found = u"检测日志：\r\n   没有检测到上述木马...";

// The removal.
inline constexpr std::u16string_view removed =
    u"检测日志：\r\n\r\nPirate 2.0 木马已经终止。\r\nPirate 2.0 木马已经删除。";
inline constexpr std::u16string_view removal_failed =
    u"检测日志：\r\n\r\nPirate 2.0 木马终止失败。\r\nPirate 2.0 木马删除失败。";
// Deleted, but a KartSvr.exe could not be ended.
inline constexpr std::u16string_view deleted_but_survivor =
    u"检测日志：\r\n\r\nPirate 2.0 木马终止失败。\r\nPirate 2.0 木马已经删除。";

}  // namespace quillon::testing::log_texts

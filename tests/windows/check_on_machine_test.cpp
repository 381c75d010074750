// The whole check against real files, registry values and environment.
#include "check/trojan_check.h"
#include "machine_fixture.h"
#include "platform/com_win32.h"
#include "platform/machine_win32.h"
#include "tests/support/recording_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillon {
namespace {

const wchar_t golden_fox_server[] =
    L"SOFTWARE\\Classes\\CLSID\\{DC5DE819-5430-4E1A-85AB-3A797BA3BBBC}\\InProcServer32";

struct machine_case {
    const char* name;
    std::function<void(testing::machine_setup&)> arrange;
    std::u16string_view text;
    colour text_colour;
};

TEST(CheckOnMachine, EachOutcomeFromRealFilesAndValues) {
    const machine_case cases[] = {
        {"rule 1 file",
         [](testing::machine_setup& r) {
             r.add<testing::scoped_file>(L"C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\SysInfo.wmp");
         },
         u"检测日志：\r\n发现到 365卡丁车大盗，请勿登陆跑跑", red},
        {"rule 1 directory",
         [](testing::machine_setup& r) {
             r.add<testing::scoped_directory>(L"C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\SysInfo.wmp");
         },
         u"检测日志：\r\n发现到 365卡丁车大盗，请勿登陆跑跑", red},
        {"rule 2",
         [](testing::machine_setup& r) {
             r.add<testing::scoped_registry_key>(golden_fox_server).set_text(L"", L"C:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\atmPP2.dll");
         },
         u"检测日志：\r\n\r\n发现到 金狐卡丁车大盗，请勿登陆跑跑", red},
        {"rule 3",
         [](testing::machine_setup& r) {
             r.add<testing::scoped_registry_value>(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"KartSvr",
                 L"C:\\WINDOWS\\system32\\KartSvr.exe");
         },
         u"检测日志：\r\n\r\n发现到 跑跑偷车贼变种，请勿登陆跑跑", red},
        {"rule 4",
         [](testing::machine_setup& r) {
             const auto windows = testing::temporary_directory() / L"windows";
             r.add<testing::scoped_file>(windows / L"GenProtect.exe");
             r.add<testing::scoped_environment_variable>(L"windir", windows.c_str());
         },
         u"检测日志：\r\n\r\n发现到 魔域跑跑木马变种，请勿登陆跑跑", red},
        {"rule 5",
         [](testing::machine_setup& r) { r.add<testing::scoped_file>(L"C:\\WINDOWS\\system32\\KartSvr.exe"); },
         u"检测日志：\r\n\r\n发现到 Pirate 2.0，可清除...", red},
        {"rule 3 in other letter case is none",
         [](testing::machine_setup& r) {
             r.add<testing::scoped_registry_value>(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"KartSvr",
                 L"C:\\Windows\\System32\\KartSvr.exe");
         },
         u"检测日志：\r\n   没有检测到上述木马...", blue},
        {"none", [](testing::machine_setup&) {}, u"检测日志：\r\n   没有检测到上述木马...", blue},
    };

    const platform::com_apartment apartment;
    platform::win32_machine machine;
    for (const machine_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::machine_setup setup;
        c.arrange(setup);
        testing::recording_view view;
        detection_log log(view);
        probe_members members;
        run_trojan_check(machine, log, members);
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(view.text_colour, c.text_colour);
        EXPECT_TRUE(view.scrolled_to_final_text());
    }
}

}  // namespace
}  // namespace quillon

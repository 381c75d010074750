// The banner as the user sees it: the JPEG built into the program, stretched
// over Image1's place at the screen's DPI.
#include "platform/com_win32.h"
#include "tests/support/form_driver.h"
#include "tests/support/screen.h"

#include <gtest/gtest.h>

#include <olectl.h>

#include <algorithm>
#include <cstdlib>

namespace quillon::testing {
namespace {

// The picture the program carries, decoded here on its own.
platform::com_ptr<IPicture> program_banner(const std::filesystem::path& exe) {
    platform::com_ptr<IPicture> picture;
    const platform::unique_module module(::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    const HRSRC found = module ? ::FindResourceW(module.get(), MAKEINTRESOURCEW(QUILLON_BANNER_JPEG),
                                                 MAKEINTRESOURCEW(10))  // RT_RCDATA
                               : nullptr;
    if (!found) return picture;
    const DWORD size = ::SizeofResource(module.get(), found);
    const void* bytes = ::LockResource(::LoadResource(module.get(), found));
    // A stream of its own memory, holding a copy of the bytes, read from the start.
    platform::com_ptr<IStream> stream;
    if (!bytes || FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) ||
        FAILED(stream->Write(bytes, size, nullptr)) ||
        FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr))) {
        return picture;
    }
    ::OleLoadPicture(stream.get(), static_cast<LONG>(size), FALSE, __uuidof(IPicture), picture.put_void());
    return picture;
}

// The picture stretched over a width and height.
std::vector<DWORD> rendered(IPicture& picture, int width, int height) {
    const canvas target(width, height);
    OLE_XSIZE_HIMETRIC picture_width = 0;
    OLE_YSIZE_HIMETRIC picture_height = 0;
    picture.get_Width(&picture_width);
    picture.get_Height(&picture_height);
    picture.Render(target.dc(), 0, 0, width, height, 0, picture_height, picture_width,
                   -picture_height, nullptr);
    return target.pixels();
}

int largest_channel_difference(DWORD a, DWORD b) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return largest;
}

TEST(Banner, TheProgramsPictureFillsImage1) {
    ASSERT_FALSE(desktop_is_scaled()) << "the screen shows the window scaled: its picture cannot be read "
                                         "(the virtual screen's DPI is not the prefix's)";
    const platform::com_apartment apartment;
    const auto exe = from_host(QUILLON_PROGRAM_EXE);
    const platform::com_ptr<IPicture> picture = program_banner(exe);
    ASSERT_TRUE(picture) << "no JPEG banner in the program";

    const form_driver driver(exe);
    ASSERT_TRUE(driver.form());
    const RECT place = client_rect_on_screen(driver.banner());
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    ASSERT_GT(width, 0);
    const std::vector<DWORD> expected = rendered(*picture.get(), width, height);

    // Its ink (the lettering and the rules): what a blank place would lack.
    constexpr int clearly = 48;  // a difference no scaling or rounding makes
    std::size_t inked = 0;
    for (const DWORD pixel : expected) inked += largest_channel_difference(pixel, 0xFFFFFF) > clearly;
    ASSERT_GT(inked, expected.size() / 50) << "the banner has too little ink to compare";

    std::size_t differing = inked;
    const bool painted = driver.eventually([&] {
        const std::vector<DWORD> shown = screen_pixels(place);
        // A capture that failed or has another size shows nothing of it.
        if (shown.size() != expected.size()) {
            differing = expected.size();
            return false;
        }
        differing = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            differing += largest_channel_difference(shown[i] & 0xFFFFFF, expected[i]) > clearly;
        }
        return differing < inked / 10;
    });
    EXPECT_TRUE(painted) << differing << " of " << expected.size()
                         << " pixels differ from the picture (" << inked << " inked)";
}

}  // namespace
}  // namespace quillon::testing

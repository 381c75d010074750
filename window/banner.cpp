#include "window/banner.h"

#include "platform/handles_win32.h"

#include <cstring>

namespace quillon::window {
namespace {

// A stream over a movable copy of the resource's bytes, as OleLoadPicture
// wants; the stream frees the copy when it goes.
platform::com_ptr<IStream> resource_stream(HINSTANCE instance, int resource_id, DWORD& size) {
    platform::com_ptr<IStream> stream;
    const HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCEA(resource_id), RT_RCDATA);
    const HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    size = found ? ::SizeofResource(instance, found) : 0;
    if (!bytes || size == 0) return stream;

    platform::unique_hglobal copy(::GlobalAlloc(GMEM_MOVEABLE, size));
    void* target = copy ? ::GlobalLock(copy.get()) : nullptr;
    if (!target) return stream;
    std::memcpy(target, bytes, size);
    ::GlobalUnlock(copy.get());
    if (SUCCEEDED(::CreateStreamOnHGlobal(copy.get(), TRUE, stream.put()))) copy.release();
    return stream;
}

}  // namespace

banner banner::load(HINSTANCE instance, int resource_id) {
    banner loaded;
    DWORD size = 0;
    const platform::com_ptr<IStream> stream = resource_stream(instance, resource_id, size);
    if (stream) {
        ::OleLoadPicture(stream.get(), static_cast<LONG>(size), FALSE, __uuidof(IPicture),
                         loaded.picture_.put_void());
    }
    return loaded;
}

void banner::draw(HDC dc, const RECT& where) const {
    if (!picture_) return;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    picture_->get_Width(&width);
    picture_->get_Height(&height);
    // HIMETRIC runs bottom-up: start at the bottom row and go up.
    picture_->Render(dc, where.left, where.top, where.right - where.left,
                     where.bottom - where.top, 0, height, width, -height, nullptr);
}

}  // namespace quillon::window

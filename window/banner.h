// The banner picture: a JPEG built into the exe, decoded by Windows' own
// OLE picture support.
#pragma once

#include "platform/com_win32.h"

#include <windows.h>
#include <olectl.h>

namespace quillon::window {

class banner {
public:
    // Empty when the resource is missing or cannot be decoded.
    static banner load(HINSTANCE instance, int resource_id);

    // Stretches the picture over the rectangle; draws nothing when empty.
    void draw(HDC dc, const RECT& where) const;

private:
    platform::com_ptr<IPicture> picture_;
};

}  // namespace quillon::window

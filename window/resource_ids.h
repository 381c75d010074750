// Resource and control identifiers, shared by the resource script and code.
#pragma once

#define QUILLON_BANNER_JPEG 101

// Control ids stay clear of IDOK and IDCANCEL, so that Enter and Esc are
// never taken for a press of either button.
#define QUILLON_ID_C1 1001
#define QUILLON_ID_TEXT1 1002
#define QUILLON_ID_TEXT2 1003
#define QUILLON_ID_C2 1004
#define QUILLON_ID_IMAGE1 1005

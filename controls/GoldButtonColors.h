// The colours GoldButton names, shared by its settings and its painting.
#pragma once

#include "platform/forms/Gdi.h"

namespace vessa::goldbutton {

constexpr OLE_COLOR kButtonFace = -2147483633;    // 0x8000000F
constexpr OLE_COLOR kButtonShadow = -2147483632;  // 0x80000010
constexpr OLE_COLOR kButtonText = -2147483630;    // 0x80000012
constexpr OLE_COLOR kHighlight3D = -2147483628;   // 0x80000014
constexpr OLE_COLOR kBlue = 16711680;             // RGB(0, 0, 255)

}  // namespace vessa::goldbutton

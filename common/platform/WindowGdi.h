// The graphics object contract: fonts and bitmaps as GDI objects of the process. A
// font or bitmap that a program creates is its own until DeleteObject; stock objects
// belong to the system and survive DeleteObject.
#pragma once

#include "platform/WindowTypes.h"

inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  WCHAR lfFaceName[LF_FACESIZE] = {};
};

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 0;
  WORD bmBitsPixel = 0;
  LPVOID bmBits = nullptr;
};

inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;

// Stock objects.
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

namespace corv {

class Gdi {
 public:
  virtual ~Gdi() = default;

  // A stock object; null for an index the device has none of.
  virtual HGDIOBJ GetStockObject(int index) = 0;
  // Copies the object's description (LOGFONTW for a font, BITMAP for a bitmap) into
  // buffer; gives the bytes copied, or the size needed when buffer is null; 0 for an
  // object that does not exist or a buffer that is too small.
  virtual int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) = 0;
  // A new font object of that description; null when the description is unusable.
  virtual HFONT CreateFontIndirectW(const LOGFONTW* font) = 0;
  // Deletes a font or bitmap; FALSE for one that does not exist.
  virtual BOOL DeleteObject(HGDIOBJ object) = 0;
};

}  // namespace corv

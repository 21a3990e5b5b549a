// The small types every control shares: alignment, modal results, key codes
// with their shift state, and the form's style enumerations.
#pragma once

#include <cstdint>
#include <functional>

#include "rtl/System.h"

namespace vcl {

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Modal results: what closed a modal form. Any other positive value is the
// application's own.
using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

// Virtual key codes, as the framework numbers them.
inline constexpr uint16_t vkBack = 0x08;
inline constexpr uint16_t vkTab = 0x09;
inline constexpr uint16_t vkReturn = 0x0D;
inline constexpr uint16_t vkEscape = 0x1B;
inline constexpr uint16_t vkSpace = 0x20;
inline constexpr uint16_t vkPrior = 0x21;
inline constexpr uint16_t vkNext = 0x22;
inline constexpr uint16_t vkEnd = 0x23;
inline constexpr uint16_t vkHome = 0x24;
inline constexpr uint16_t vkLeft = 0x25;
inline constexpr uint16_t vkUp = 0x26;
inline constexpr uint16_t vkRight = 0x27;
inline constexpr uint16_t vkDown = 0x28;
inline constexpr uint16_t vkInsert = 0x2D;
inline constexpr uint16_t vkDelete = 0x2E;
inline constexpr uint16_t vkF1 = 0x70;
inline constexpr uint16_t vkF4 = 0x73;

enum TShiftStateFlag : uint8_t { ssShift, ssAlt, ssCtrl };
using TShiftState = Set<TShiftStateFlag>;

using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

}  // namespace vcl

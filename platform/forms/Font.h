// TFont: the font a form asks for, kept as data; presenters draw in their
// own font and only read it.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Persistent.h"
#include "rtl/System.h"

namespace vcl {

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

class TFont : public TPersistent {
 public:
  std::string ClassName() const override { return "TFont"; }
  void Assign(TPersistent* Source) override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  // Points; Height is the same size in pixels at 96 dpi, negative as the
  // framework stores it.
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value) { FSize = Value; }
  int32_t Height() const { return -(FSize * 96 + 36) / 72; }
  void SetHeight(int32_t Value) { FSize = (-Value * 72 + 48) / 96; }
  uint32_t Color() const { return FColor; }
  void SetColor(uint32_t Value) { FColor = Value; }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value) { FStyle = Value; }

 private:
  std::string FName = "MS Sans Serif";
  int32_t FSize = 8;
  uint32_t FColor = 0;  // RGB, black
  TFontStyles FStyle;
};

}  // namespace vcl

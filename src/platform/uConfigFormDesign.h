// The settings dialog's design as data: the form, the controls the user acts
// on in their Tab order, and the parts the window paints itself, with their
// places in pixels at 96 DPI and their colours. Every window of the dialog is
// built from these tables; only scaling to another DPI is a back end's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veldra {

// The controls the user acts on, by role.
enum class TConfigControl : uint8_t { Speed, Reset, Stretch, Proportional, Sound, Music, AutoPreview, Ok, Cancel };
inline constexpr size_t kConfigControlCount = 9;

enum class TControlKind : uint8_t { Slider, Button, DefaultButton, CheckBox };

// The parts the window paints itself, by role, in painting order.
enum class TPaintedPart : uint8_t {
  SettingsPanel,       // the white panel under the slider and the check boxes
  SpeedLabel,          // "Speed" above the slider
  SpeedValue,          // the slider's speed in percent, beside the label
  SettingsSeparator,   // the line above Auto Preview
  ScenePanel,          // the panel of the scene's picture, title and description; takes the focus
  PreviewOuterShadow,  // the preview frame's two shadows...
  PreviewInnerShadow,  //
  PreviewFrame,        // ...and the frame over them
  Preview,             // the scene's picture, white until there is one
  TitleBox,            //
  Title,               // the scene's title, bold
  DescriptionBox,      //
  Description,         // the scene's description, wrapped, scrolled when longer than its box
};
inline constexpr size_t kPaintedPartCount = 13;

// Where a painted part stands: on the form, or on the scene panel, which a
// back end may make a window of its own.
enum class TDesignParent : uint8_t { Form, ScenePanel };

// ValueText is a short text the controller sets, aligned to its rectangle's
// right edge; ScrollText is read-only text wrapped at word boundaries, with a
// vertical scroll bar when it is longer than its box.
enum class TPaintKind : uint8_t { Box, Text, BoldText, Picture, ValueText, ScrollText };

// Pixels at 96 DPI.
struct TDesignRect {
  int32_t Left, Top, Width, Height;
  constexpr int32_t Right() const { return Left + Width; }
  constexpr int32_t Bottom() const { return Top + Height; }
};

// 0xRRGGBB; kNoColour paints nothing.
using TDesignColour = uint32_t;
inline constexpr TDesignColour kNoColour = 0xFF000000u;

struct TControlDesign {
  TConfigControl Role;
  TControlKind Kind;
  const char* Caption;
  TDesignRect Rect;      // in the form's client area
  bool OnSettingsPanel;  // stands on the settings panel's white, not on the form
};

struct TPaintedDesign {
  TPaintedPart Role;
  TPaintKind Kind;
  TDesignParent Parent;
  TDesignRect Rect;      // relative to the parent
  TDesignColour Fill;    // under a box's border, a picture's colour before it has one, a scrolled text's ground
  TDesignColour Border;  // a one-pixel line inside the rectangle
  const char* Text;      // a text part's design text, until the scene's replaces it
};

struct TConfigFormDesign {
  const char* Caption;
  int32_t ClientWidth, ClientHeight;
  TDesignColour Colour;
  const char* FontName;
  int32_t FontPoints;
  // The speed slider: positions 0 to SliderMax, a tick every SliderTickEvery,
  // SliderPage positions a page, a thumb SliderThumb pixels long.
  int32_t SliderMax, SliderTickEvery, SliderPage, SliderThumb;
  // The preview timer's interval: the system delivers as fast as it can.
  uint32_t PreviewTimerMs;
  std::array<TControlDesign, kConfigControlCount> Controls;  // in Tab order
  std::array<TPaintedDesign, kPaintedPartCount> Painted;     // in painting order
};

namespace config_form_design {

inline constexpr TDesignColour kForm = 0xF0F0F0, kShadow = 0xE8E8E8, kOuterShadowBorder = 0xE0E0E0, kLine = 0xD0D0D0,
                               kFrame = 0xF8F8F8, kSilver = 0xC0C0C0, kWhite = 0xFFFFFF;
inline constexpr TDesignRect kSettingsPanel = {289, 19, 99, 190};

// A rectangle given relative to the settings panel, in the form's client area:
// the panel is painted by the form, so what stands on it is the form's.
constexpr TDesignRect OnSettings(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {kSettingsPanel.Left + left, kSettingsPanel.Top + top, width, height};
}

}  // namespace config_form_design

inline constexpr TConfigFormDesign kConfigFormDesign = [] {
  using namespace config_form_design;
  using C = TConfigControl;
  using K = TControlKind;
  using P = TPaintedPart;
  using D = TPaintKind;
  constexpr TDesignParent kOnForm = TDesignParent::Form, kOnScene = TDesignParent::ScenePanel;
  return TConfigFormDesign{
      "Configuration",
      397,
      322,
      kForm,
      "Tahoma",
      8,
      20,
      5,
      2,
      15,
      1,
      {{
          {C::Speed, K::Slider, "", OnSettings(5, 25, 88, 20), true},
          {C::Reset, K::Button, "Reset", OnSettings(23, 51, 56, 19), true},
          {C::Stretch, K::CheckBox, "Stretch", OnSettings(7, 80, 90, 17), true},
          {C::Proportional, K::CheckBox, "Proportional", OnSettings(7, 98, 90, 17), true},
          {C::Sound, K::CheckBox, "Sound", OnSettings(7, 117, 90, 17), true},
          {C::Music, K::CheckBox, "Music", OnSettings(7, 135, 90, 17), true},
          {C::AutoPreview, K::CheckBox, "Auto Preview", OnSettings(7, 166, 90, 17), true},
          {C::Ok, K::DefaultButton, "OK", {300, 250, 75, 25}, false},
          {C::Cancel, K::Button, "Cancel", {300, 280, 75, 25}, false},
      }},
      {{
          {P::SettingsPanel, D::Box, kOnForm, kSettingsPanel, kWhite, kLine, nullptr},
          {P::SpeedLabel, D::Text, kOnForm, OnSettings(7, 6, 44, 13), kNoColour, kNoColour, "Speed"},
          // Right-aligned with the slider's end.
          {P::SpeedValue, D::ValueText, kOnForm, OnSettings(51, 6, 42, 13), kNoColour, kNoColour, ""},
          {P::SettingsSeparator, D::Box, kOnForm, OnSettings(5, 158, 89, 1), kLine, kNoColour, nullptr},
          {P::ScenePanel, D::Box, kOnForm, {9, 11, 280, 306}, kForm, kNoColour, nullptr},
          {P::PreviewOuterShadow, D::Box, kOnScene, {10, 7, 259, 197}, kShadow, kOuterShadowBorder, nullptr},
          {P::PreviewInnerShadow, D::Box, kOnScene, {11, 9, 257, 194}, kShadow, kLine, nullptr},
          {P::PreviewFrame, D::Box, kOnScene, {8, 7, 259, 195}, kFrame, kSilver, nullptr},
          // At (8, 8) in the frame.
          {P::Preview, D::Picture, kOnScene, {8 + 8, 7 + 8, 243, 180}, kWhite, kNoColour, nullptr},
          {P::TitleBox, D::Box, kOnScene, {8, 210, 259, 17}, kWhite, kLine, nullptr},
          {P::Title, D::BoldText, kOnScene, {11, 212, 257, 13}, kNoColour, kNoColour, "Title"},
          {P::DescriptionBox, D::Box, kOnScene, {8, 231, 259, 75}, kWhite, kLine, nullptr},
          // Inside the box's border, its scroll bar along the border's right side;
          // five lines, down to the scene panel's foot.
          {P::Description, D::ScrollText, kOnScene, {12, 232, 254, 73}, kWhite, kNoColour, "Description"},
      }},
  };
}();

constexpr const TControlDesign& ControlDesign(TConfigControl role) {
  return kConfigFormDesign.Controls[static_cast<size_t>(role)];
}

constexpr const TPaintedDesign& PaintedDesign(TPaintedPart role) {
  return kConfigFormDesign.Painted[static_cast<size_t>(role)];
}

// A painted part's rectangle in the form's client area.
constexpr TDesignRect ClientRect(const TPaintedDesign& part) {
  if (part.Parent == TDesignParent::Form) return part.Rect;
  const TDesignRect& panel = PaintedDesign(TPaintedPart::ScenePanel).Rect;
  return {panel.Left + part.Rect.Left, panel.Top + part.Rect.Top, part.Rect.Width, part.Rect.Height};
}

// The tables are indexed by role.
static_assert([] {
  for (size_t i = 0; i < kConfigControlCount; ++i)
    if (static_cast<size_t>(kConfigFormDesign.Controls[i].Role) != i) return false;
  for (size_t i = 0; i < kPaintedPartCount; ++i)
    if (static_cast<size_t>(kConfigFormDesign.Painted[i].Role) != i) return false;
  return true;
}());

// The preview area, which the dialog's preview buffer fills exactly.
inline constexpr int32_t kPreviewWidth = PaintedDesign(TPaintedPart::Preview).Rect.Width;
inline constexpr int32_t kPreviewHeight = PaintedDesign(TPaintedPart::Preview).Rect.Height;

}  // namespace veldra

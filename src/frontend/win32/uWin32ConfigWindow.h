// The settings dialog's window on Windows, built from the dialog's design
// (platform/uConfigFormDesign.h) and laid out at the DPI of the monitor the
// window is on: the controls, the parts it paints itself, the speed's value
// and the description (a static text and a read-only edit box), the preview
// picture and the preview timer. It carries out the controller's calls (TConfigView)
// and decides nothing: what the user does goes to TConfigFormEvents.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "core/uBitmap32.h"
#include "platform/uConfigView.h"

namespace veldra {

class TWin32ConfigWindow : public TConfigView {
 public:
  // The hidden dialog, centred on the primary screen; owned by owner when it
  // is a window (it then stays above it and has no taskbar button). Error
  // messages carry errorTitle.
  TWin32ConfigWindow(HWND owner, std::string errorTitle);
  ~TWin32ConfigWindow() override;
  TWin32ConfigWindow(const TWin32ConfigWindow&) = delete;
  TWin32ConfigWindow& operator=(const TWin32ConfigWindow&) = delete;

  // Where the user's actions go; null drops them (the close button then closes).
  void SetEvents(TConfigFormEvents* events) { FEvents = events; }

  // The controls' state. Setters change a control without reporting it.
  int32_t SliderPosition() override;
  void SetSliderPosition(int32_t position) override;
  bool Checked(TConfigControl box) override;
  void SetChecked(TConfigControl box, bool checked) override;
  bool Enabled(TConfigControl box) override;
  void SetEnabled(TConfigControl box, bool enabled) override;
  void SetCaption(const std::string& text) override;
  void SetTitle(const std::string& text) override;
  void SetDescription(const std::string& text) override;
  void SetSpeedText(const std::string& text) override;
  void ShowPreview(const TBitmap32& picture) override;
  void FocusScenePanel() override;
  void SetPreviewTimerEnabled(bool enabled) override;
  // Ends RunUntilClosed once the message being handled returns.
  void CloseDialog() override;
  // The standard error message, above the dialog.
  void ShowError(const std::string& text) override;

  void Show();
  void Hide();
  // Handles the dialog's messages until CloseDialog, the caption's close
  // button, Alt+F4 or the end of the session.
  void RunUntilClosed();
  HWND Hwnd() const { return FWindow; }

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ScenePanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Places every control, makes the fonts and sizes the window for a DPI.
  void Layout(UINT dpi);
  // The painted parts that stand on parent, on a device context of parent's.
  void PaintParts(HDC dc, TDesignParent parent);
  void PaintPreview(HDC dc);
  // A design length in pixels at 96 DPI, at the window's DPI.
  int Scale(int value) const;
  RECT ScaleRect(const TDesignRect& r) const;
  HWND Control(TConfigControl control) const { return FControls[static_cast<size_t>(control)]; }
  bool OnSettingsPanel(HWND control) const;

  HWND FWindow = nullptr;
  HWND FScenePanel = nullptr;
  HWND FSpeedValue = nullptr;   // a static text beside the slider
  HWND FDescription = nullptr;  // a read-only edit box on the scene panel
  std::array<HWND, kConfigControlCount> FControls{};
  TConfigFormEvents* FEvents = nullptr;
  const std::string FErrorTitle;
  UINT FDpi = 96;
  HFONT FFont = nullptr;
  HFONT FBoldFont = nullptr;
  HBRUSH FFormBrush = nullptr;
  HBRUSH FSettingsBrush = nullptr;
  std::wstring FTitle;
  TBitmap32 FPreview;
  // The slider's position as last reported, so a drag that ends where it
  // was reports nothing.
  int FSliderPosition = 0;
  bool FTimerOn = false;
  bool FClosed = false;
};

}  // namespace veldra

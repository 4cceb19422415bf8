// The settings dialog's window on Windows: the form's controls at their design
// places, laid out at the DPI of the monitor the window is on; the panels,
// frames and labels it paints itself; the preview picture; the preview timer.
// It decides nothing: what the user does goes to TConfigWindowEvents.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "core/uBitmap32.h"

namespace veldra {

// The controls the user acts on.
enum class TConfigControl { Speed, Reset, Stretch, Proportional, Sound, Music, AutoPreview, OK, Cancel };

class TConfigWindowEvents {
 public:
  virtual ~TConfigWindowEvents() = default;
  // The user changed a check box's state or the slider's position, or
  // pressed a button; Enter presses OK and Esc presses Cancel. The control
  // already shows its new state.
  virtual void ControlChanged(TConfigControl control) = 0;
  // The preview timer, while it is enabled.
  virtual void TimerFired() = 0;
};

class TWin32ConfigWindow {
 public:
  // The hidden dialog, centred on the primary screen; owned by owner when it
  // is a window (it then stays above it and has no taskbar button).
  explicit TWin32ConfigWindow(HWND owner);
  ~TWin32ConfigWindow();
  TWin32ConfigWindow(const TWin32ConfigWindow&) = delete;
  TWin32ConfigWindow& operator=(const TWin32ConfigWindow&) = delete;

  // Where the user's actions go; null drops them.
  void SetEvents(TConfigWindowEvents* events) { FEvents = events; }

  // The controls' state. Setters change a control without reporting it.
  int SliderPosition() const;
  void SetSliderPosition(int position);
  // For the check boxes (Stretch to AutoPreview).
  bool Checked(TConfigControl box) const;
  void SetChecked(TConfigControl box, bool checked);
  bool Enabled(TConfigControl box) const;
  void SetEnabled(TConfigControl box, bool enabled);
  // The title and description as the scene stores them (Windows-1252).
  void SetTitle(const std::string& text);
  void SetDescription(const std::string& text);
  // Shows a copy of the picture in the preview area and paints it at once.
  void ShowPreview(const TBitmap32& picture);
  void FocusPanel1();
  void SetTimerEnabled(bool enabled);
  // The standard error message, above the dialog.
  void ShowError(const std::string& title, const std::string& text);

  void Show();
  void Hide();
  // Handles the dialog's messages until Close, the caption's close button,
  // Alt+F4 or the end of the session.
  void RunUntilClosed();
  // Ends RunUntilClosed once the message being handled returns.
  void Close();
  HWND Hwnd() const { return FWindow; }

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Places every control, makes the fonts and sizes the window for a DPI.
  void Layout(UINT dpi);
  void PaintForm(HDC dc);
  void PaintPanel1(HDC dc);
  void PaintPreview(HDC dc);
  // A design length in pixels at 96 DPI, at the window's DPI.
  int Scale(int value) const;
  RECT ScaleRect(int left, int top, int width, int height) const;
  HWND Control(TConfigControl control) const { return FControls[static_cast<size_t>(control)]; }
  bool OnPanel3(HWND control) const;

  HWND FWindow = nullptr;
  HWND FPanel1 = nullptr;
  std::array<HWND, 9> FControls{};
  TConfigWindowEvents* FEvents = nullptr;
  UINT FDpi = 96;
  HFONT FFont = nullptr;
  HFONT FBoldFont = nullptr;
  HBRUSH FFormBrush = nullptr;
  HBRUSH FWhiteBrush = nullptr;
  std::wstring FTitle = L"Title";
  std::wstring FDescription = L"Description";
  TBitmap32 FPreview;
  // The slider's position as last reported, so a drag that ends where it
  // was reports nothing.
  int FSliderPosition = 0;
  bool FTimerOn = false;
  bool FClosed = false;
};

}  // namespace veldra

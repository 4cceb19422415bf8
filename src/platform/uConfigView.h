// The settings dialog's window as its controller sees it (TConfigView), and
// what the window reports of the user's actions (TConfigFormEvents). Each
// back end's dialog window implements the first and reports through the
// second; the controller implements the second, so no adapter sits between.
#pragma once

#include <cstdint>
#include <string>

#include "core/uBitmap32.h"
#include "platform/uConfigFormDesign.h"

namespace veldra {

class TConfigFormEvents {
 public:
  virtual ~TConfigFormEvents() = default;
  // The user changed a check box's state or the slider's position, or pressed
  // a button; the control already shows its new state.
  virtual void ControlChanged(TConfigControl control) = 0;
  // The preview timer, while it is enabled.
  virtual void PreviewTimerFired() = 0;
  // The caption's close button (or the system's close command).
  virtual void CloseRequested() = 0;
};

// The dialog's controls. The view holds the controls' state. Its setters
// change a control without calling back into the controller: the controller
// raises the handler itself when a change from code really changes a state, so
// every front end behaves alike. A user's action changes the control first and
// then reports it through TConfigFormEvents.
class TConfigView {
 public:
  virtual ~TConfigView() = default;

  // The speed slider, positions 0 to kConfigFormDesign.SliderMax.
  virtual int32_t SliderPosition() = 0;
  virtual void SetSliderPosition(int32_t position) = 0;
  // The check boxes (Stretch to AutoPreview).
  virtual bool Checked(TConfigControl box) = 0;
  virtual void SetChecked(TConfigControl box, bool checked) = 0;
  virtual bool Enabled(TConfigControl box) = 0;
  virtual void SetEnabled(TConfigControl box, bool enabled) = 0;
  // The window's caption, the title and the description (wrapped at word
  // boundaries, scrolled when longer than its box); Windows-1252 text as the
  // scene stores it.
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetTitle(const std::string& text) = 0;
  virtual void SetDescription(const std::string& text) = 0;
  // The speed beside the slider (TPaintedPart::SpeedValue), e.g. "100%".
  virtual void SetSpeedText(const std::string& text) = 0;
  // The preview area shows a copy of the bitmap (kPreviewWidth by
  // kPreviewHeight; alpha is not shown) and repaints at once.
  virtual void ShowPreview(const TBitmap32& bitmap) = 0;
  // The keyboard focus goes to the scene panel.
  virtual void FocusScenePanel() = 0;
  // The preview timer, which reports PreviewTimerFired every
  // kConfigFormDesign.PreviewTimerMs while enabled.
  virtual void SetPreviewTimerEnabled(bool enabled) = 0;
  // Closes the dialog as its caption button would; the front end calls
  // FormClose as part of closing, at once or later. The handler that asked
  // touches nothing of the dialog after this returns.
  virtual void CloseDialog() = 0;
  // The platform's standard error message.
  virtual void ShowError(const std::string& text) = 0;
};

}  // namespace veldra

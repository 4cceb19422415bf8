// The settings dialog's form on GTK 3: the controls at their design places,
// the panels and frames painted in their colours, the preview area, and a
// timer. The form holds the controls' state and carries out calls; the user's
// actions go out through TConfigFormEvents, and changes made by calls raise
// no event, so whoever drives the form decides what follows a change.
#pragma once

#include <cstdint>
#include <string>

#include "core/uBitmap32.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace veldra {

enum class TFormBox { Stretch, Proportional, Sound, Music, AutoPreview };
inline constexpr int kFormBoxCount = 5;

// The form's client area and the preview area inside it.
inline constexpr int32_t kFormWidth = 397;
inline constexpr int32_t kFormHeight = 322;
inline constexpr int32_t kFormPreviewLeft = 25;
inline constexpr int32_t kFormPreviewTop = 26;
inline constexpr int32_t kFormPreviewWidth = 243;
inline constexpr int32_t kFormPreviewHeight = 180;
inline constexpr int32_t kFormSliderMax = 20;

class TConfigFormEvents {
 public:
  virtual ~TConfigFormEvents() = default;
  // The user changed a check box (the form shows the new state already).
  virtual void FormBoxClicked(TFormBox box) = 0;
  // The user moved the slider to another position.
  virtual void FormSliderChanged() = 0;
  virtual void FormResetClicked() = 0;
  virtual void FormOkClicked() = 0;
  virtual void FormCancelClicked() = 0;
  // The window's close button.
  virtual void FormCloseRequested() = 0;
  // The timer fired.
  virtual void FormTimer() = 0;
};

class TGtkConfigForm {
 public:
  // GTK must be initialised. The form is built hidden.
  TGtkConfigForm();
  ~TGtkConfigForm();
  TGtkConfigForm(const TGtkConfigForm&) = delete;
  TGtkConfigForm& operator=(const TGtkConfigForm&) = delete;

  void SetEvents(TConfigFormEvents* events) { FEvents = events; }

  int32_t SliderPosition() const { return FSliderPosition; }
  void SetSliderPosition(int32_t position);
  bool Checked(TFormBox box) const;
  void SetChecked(TFormBox box, bool checked);
  bool Enabled(TFormBox box) const;
  void SetEnabled(TFormBox box, bool enabled);
  // UTF-8 texts, drawn clipped to their labels and not wrapped.
  void SetTitle(const std::string& text);
  void SetDescription(const std::string& text);
  // Copies the picture (kFormPreviewWidth by kFormPreviewHeight) into the preview area.
  void ShowPreview(const TBitmap32& bitmap);
  void FocusPanel1();
  // A timer of intervalMs that calls FormTimer while enabled; input and
  // painting go before it.
  void SetTimerEnabled(bool enabled, uint32_t intervalMs);
  // A modal message box over the form.
  void ShowError(const std::string& text);

  // Shows the form centred on the screen and runs until Close.
  void Run();
  // Hides the form and ends Run; the timer stops.
  void Close();

 private:
  static void OnToggled(GtkWidget* widget, void* self);
  static void OnSliderValue(GtkWidget* widget, void* self);
  static void OnReset(GtkWidget* widget, void* self);
  static void OnOk(GtkWidget* widget, void* self);
  static void OnCancel(GtkWidget* widget, void* self);
  static int OnDelete(GtkWidget* widget, void* event, void* self);
  static int OnDraw(GtkWidget* widget, cairo_t* cr, void* self);
  static int OnTimer(void* self);
  void Paint(cairo_t* cr);
  void QueueTextRedraw();

  TConfigFormEvents* FEvents = nullptr;
  GtkWidget* FWindow = nullptr;
  GtkWidget* FCanvas = nullptr;  // the painted panels, frames, texts and preview; Panel1's focus
  GtkWidget* FSlider = nullptr;
  GtkWidget* FBoxes[kFormBoxCount] = {};
  cairo_surface_t* FPreview = nullptr;
  std::string FTitle = "Title";
  std::string FDescription = "Description";
  int32_t FSliderPosition = 0;
  // Calls change controls without raising events while this is above zero.
  int FQuiet = 0;
  unsigned FTimerId = 0;
  bool FRunning = false;
  bool FClosed = false;
};

}  // namespace veldra

// The settings dialog's window on GTK 3, built from the dialog's design
// (platform/uConfigFormDesign.h): the controls at their places, the painted
// parts on one canvas under them (the speed's value a label and the
// description a scrolled text view of their own), and the preview timer. The form holds the
// controls' state and carries out the controller's calls (TConfigView); the
// user's actions go out through TConfigFormEvents, and changes made by calls
// raise no event, so whoever drives the form decides what follows a change.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/uBitmap32.h"
#include "platform/uConfigView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace veldra {

class TGtkConfigForm : public TConfigView {
 public:
  // GTK must be initialised. The form is built hidden.
  TGtkConfigForm();
  ~TGtkConfigForm() override;
  TGtkConfigForm(const TGtkConfigForm&) = delete;
  TGtkConfigForm& operator=(const TGtkConfigForm&) = delete;

  // Where the user's actions go; null drops them (the close button then closes).
  void SetEvents(TConfigFormEvents* events) { FEvents = events; }

  int32_t SliderPosition() override { return FSliderPosition; }
  void SetSliderPosition(int32_t position) override;
  bool Checked(TConfigControl box) override;
  void SetChecked(TConfigControl box, bool checked) override;
  bool Enabled(TConfigControl box) override;
  void SetEnabled(TConfigControl box, bool enabled) override;
  // Windows-1252 texts, shown in UTF-8: the title drawn clipped to its
  // label, the description wrapped in a box that scrolls.
  void SetCaption(const std::string& text) override;
  void SetTitle(const std::string& text) override;
  void SetDescription(const std::string& text) override;
  void SetSpeedText(const std::string& text) override;
  void ShowPreview(const TBitmap32& bitmap) override;
  void FocusScenePanel() override;
  // Input and painting go before the timer.
  void SetPreviewTimerEnabled(bool enabled) override;
  // Hides the form and ends Run; the timer stops.
  void CloseDialog() override;
  // A modal message box over the form.
  void ShowError(const std::string& text) override;

  // Shows the form centred on the screen and runs until CloseDialog.
  void Run();

 private:
  static void OnToggled(GtkWidget* widget, void* self);
  static void OnSliderValue(GtkWidget* widget, void* self);
  static void OnClicked(GtkWidget* widget, void* self);
  static int OnDelete(GtkWidget* widget, void* event, void* self);
  static int OnDraw(GtkWidget* widget, cairo_t* cr, void* self);
  static int OnTimer(void* self);
  GtkWidget* MakeControl(const TControlDesign& design);
  GtkWidget* Control(TConfigControl control) const { return FControls[static_cast<size_t>(control)]; }
  // The role of one of the form's controls; kConfigControlCount for none.
  size_t RoleOf(GtkWidget* widget) const;
  void Report(GtkWidget* widget);
  void Paint(cairo_t* cr);
  void QueueTextRedraw();
  void SetDescriptionUtf8(const std::string& text);

  TConfigFormEvents* FEvents = nullptr;
  GtkWidget* FWindow = nullptr;
  GtkWidget* FCanvas = nullptr;  // the painted parts under the controls; the scene panel's focus
  std::array<GtkWidget*, kConfigControlCount> FControls{};
  cairo_surface_t* FPreview = nullptr;
  std::string FTitle = PaintedDesign(TPaintedPart::Title).Text;
  GtkWidget* FDescription = nullptr;  // the text view inside the description's scrolled box
  GtkWidget* FSpeedValue = nullptr;
  int32_t FSliderPosition = 0;
  // Calls change controls without raising events while this is above zero.
  int FQuiet = 0;
  unsigned FTimerId = 0;
  bool FRunning = false;
  bool FClosed = false;
};

}  // namespace veldra

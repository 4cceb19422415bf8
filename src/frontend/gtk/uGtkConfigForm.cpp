// The settings dialog's form on GTK 3. Positions, sizes, texts and colours
// are those of the dialog's design, in pixels of the client area; the panels,
// frames, labels of the scene and the preview are painted on one canvas under
// the controls, so every colour sits exactly where the design puts it.
#include "frontend/gtk/uGtkConfigForm.h"

#include <gtk/gtk.h>

#include <cstring>

namespace veldra {

namespace {

struct TRgb {
  int R, G, B;
};
constexpr TRgb kFormColour{240, 240, 240};
constexpr TRgb kShadowFill{232, 232, 232};
constexpr TRgb kOuterShadowBorder{224, 224, 224};
constexpr TRgb kLineColour{208, 208, 208};
constexpr TRgb kPanel4Colour{248, 248, 248};
constexpr TRgb kSilver{192, 192, 192};
constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kText{0, 0, 0};

// Panel1's and Panel3's places on the form; their children are placed relative to them.
constexpr int kPanel1X = 9, kPanel1Y = 11;
constexpr int kPanel3X = 289, kPanel3Y = 19;

const char kStyle[] =
    "window, fixed { background-color: rgb(240, 240, 240); }\n"
    "* { font-family: Tahoma, \"DejaVu Sans\", sans-serif; font-size: 8pt; }\n"
    "checkbutton { padding: 0; margin: 0; min-height: 0; }\n"
    "checkbutton check { min-width: 11px; min-height: 11px; margin: 0 4px 0 0; }\n"
    "checkbutton label { padding: 0; }\n"
    "button { padding: 0 4px; min-height: 0; min-width: 0; }\n"
    "scale { padding: 0; margin: 0; min-height: 0; }\n"
    "scale trough { min-height: 3px; }\n"
    "scale slider { min-width: 9px; min-height: 15px; margin: -7px 0; }\n"
    "scale marks, scale mark { margin: 0; min-height: 0; }\n"
    "scale mark indicator { min-height: 3px; }\n"
    "label { padding: 0; }\n";

void SetColour(cairo_t* cr, TRgb c) { cairo_set_source_rgb(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0); }

void Fill(cairo_t* cr, int x, int y, int w, int h, TRgb c) {
  SetColour(cr, c);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// A one-pixel border inside (x, y, w, h), as a form rectangle draws its pen.
void Border(cairo_t* cr, int x, int y, int w, int h, TRgb c) {
  SetColour(cr, c);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_stroke(cr);
}

void Text(cairo_t* cr, const std::string& text, int x, int y, int w, int h, bool bold) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Tahoma, DejaVu Sans, sans-serif 8");
  if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  SetColour(cr, kText);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_restore(cr);
}

GtkWidget* Place(GtkWidget* fixed, GtkWidget* widget, int x, int y, int w, int h) {
  gtk_widget_set_size_request(widget, w, h);
  gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
  return widget;
}

}  // namespace

TGtkConfigForm::TGtkConfigForm() {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(FWindow), "Configuration");
  gtk_window_set_resizable(GTK_WINDOW(FWindow), false);
  gtk_window_set_type_hint(GTK_WINDOW(FWindow), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(FWindow), GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(GTK_WINDOW(FWindow), kFormWidth, kFormHeight);
  g_signal_connect(FWindow, "delete-event", G_CALLBACK(OnDelete), this);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, kFormWidth, kFormHeight);
  gtk_container_add(GTK_CONTAINER(FWindow), fixed);

  FCanvas = Place(fixed, gtk_drawing_area_new(), 0, 0, kFormWidth, kFormHeight);
  gtk_widget_set_can_focus(FCanvas, true);
  g_signal_connect(FCanvas, "draw", G_CALLBACK(OnDraw), this);
  FPreview = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFormPreviewWidth, kFormPreviewHeight);
  cairo_t* cr = cairo_create(FPreview);
  Fill(cr, 0, 0, kFormPreviewWidth, kFormPreviewHeight, kWhite);
  cairo_destroy(cr);

  GtkWidget* speed = gtk_label_new("Speed");
  gtk_widget_set_halign(speed, GTK_ALIGN_START);
  gtk_widget_set_valign(speed, GTK_ALIGN_START);
  gtk_fixed_put(GTK_FIXED(fixed), speed, kPanel3X + 33, kPanel3Y + 6);

  FSlider = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, kFormSliderMax, 1);
  gtk_scale_set_draw_value(GTK_SCALE(FSlider), false);
  gtk_scale_set_digits(GTK_SCALE(FSlider), 0);
  gtk_range_set_round_digits(GTK_RANGE(FSlider), 0);
  for (int p = 0; p <= kFormSliderMax; p += 5) gtk_scale_add_mark(GTK_SCALE(FSlider), p, GTK_POS_BOTTOM, nullptr);
  Place(fixed, FSlider, kPanel3X + 5, kPanel3Y + 25, 88, 20);
  g_signal_connect(FSlider, "value-changed", G_CALLBACK(OnSliderValue), this);

  GtkWidget* reset = Place(fixed, gtk_button_new_with_label("Reset"), kPanel3X + 23, kPanel3Y + 51, 56, 19);
  g_signal_connect(reset, "clicked", G_CALLBACK(OnReset), this);

  struct TBoxPlace {
    const char* Text;
    int Y;
  };
  const TBoxPlace boxes[kFormBoxCount] = {
      {"Stretch", 80}, {"Proportional", 98}, {"Sound", 117}, {"Music", 135}, {"Auto Preview", 166}};
  for (int i = 0; i < kFormBoxCount; ++i) {
    FBoxes[i] =
        Place(fixed, gtk_check_button_new_with_label(boxes[i].Text), kPanel3X + 7, kPanel3Y + boxes[i].Y, 85, 17);
    g_signal_connect(FBoxes[i], "toggled", G_CALLBACK(OnToggled), this);
  }

  GtkWidget* ok = Place(fixed, gtk_button_new_with_label("OK"), 300, 250, 75, 25);
  g_signal_connect(ok, "clicked", G_CALLBACK(OnOk), this);
  GtkWidget* cancel = Place(fixed, gtk_button_new_with_label("Cancel"), 300, 280, 75, 25);
  g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancel), this);
}

TGtkConfigForm::~TGtkConfigForm() {
  if (FTimerId) g_source_remove(FTimerId);
  if (FWindow) gtk_widget_destroy(FWindow);
  if (FPreview) cairo_surface_destroy(FPreview);
}

void TGtkConfigForm::SetSliderPosition(int32_t position) {
  ++FQuiet;
  FSliderPosition = position;
  gtk_range_set_value(GTK_RANGE(FSlider), position);
  --FQuiet;
}

bool TGtkConfigForm::Checked(TFormBox box) const {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(FBoxes[static_cast<int>(box)]));
}

void TGtkConfigForm::SetChecked(TFormBox box, bool checked) {
  ++FQuiet;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(FBoxes[static_cast<int>(box)]), checked);
  --FQuiet;
}

bool TGtkConfigForm::Enabled(TFormBox box) const { return gtk_widget_get_sensitive(FBoxes[static_cast<int>(box)]); }

void TGtkConfigForm::SetEnabled(TFormBox box, bool enabled) {
  gtk_widget_set_sensitive(FBoxes[static_cast<int>(box)], enabled);
}

void TGtkConfigForm::SetTitle(const std::string& text) {
  FTitle = text;
  QueueTextRedraw();
}

void TGtkConfigForm::SetDescription(const std::string& text) {
  FDescription = text;
  QueueTextRedraw();
}

void TGtkConfigForm::QueueTextRedraw() { gtk_widget_queue_draw_area(FCanvas, kPanel1X + 8, kPanel1Y + 210, 259, 86); }

void TGtkConfigForm::ShowPreview(const TBitmap32& bitmap) {
  if (bitmap.Width() != kFormPreviewWidth || bitmap.Height() != kFormPreviewHeight) return;
  cairo_surface_flush(FPreview);
  // Both keep a pixel as one native 32-bit word, red in bits 16 to 23; the
  // top byte is not shown.
  unsigned char* data = cairo_image_surface_get_data(FPreview);
  const int stride = cairo_image_surface_get_stride(FPreview);
  for (int32_t y = 0; y < kFormPreviewHeight; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, bitmap.Bits() + static_cast<size_t>(y) * kFormPreviewWidth,
                kFormPreviewWidth * sizeof(uint32_t));
  cairo_surface_mark_dirty(FPreview);
  gtk_widget_queue_draw_area(FCanvas, kFormPreviewLeft, kFormPreviewTop, kFormPreviewWidth, kFormPreviewHeight);
}

void TGtkConfigForm::FocusPanel1() { gtk_widget_grab_focus(FCanvas); }

void TGtkConfigForm::SetTimerEnabled(bool enabled, uint32_t intervalMs) {
  if (enabled == (FTimerId != 0)) return;
  if (!enabled) {
    g_source_remove(FTimerId);
    FTimerId = 0;
    return;
  }
  // Below input and painting, so a timer that is always due never starves them.
  FTimerId =
      g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, intervalMs, reinterpret_cast<GSourceFunc>(OnTimer), this, nullptr);
}

void TGtkConfigForm::ShowError(const std::string& text) {
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(FWindow), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                          "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Configuration");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

void TGtkConfigForm::Run() {
  if (FClosed) return;
  gtk_widget_show_all(FWindow);
  FRunning = true;
  gtk_main();
  FRunning = false;
}

void TGtkConfigForm::Close() {
  if (FClosed) return;
  FClosed = true;
  SetTimerEnabled(false, 0);
  gtk_widget_hide(FWindow);
  if (FRunning) gtk_main_quit();
}

void TGtkConfigForm::OnToggled(GtkWidget* widget, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  if (form->FQuiet > 0 || !form->FEvents) return;
  for (int i = 0; i < kFormBoxCount; ++i)
    if (form->FBoxes[i] == widget) form->FEvents->FormBoxClicked(static_cast<TFormBox>(i));
}

void TGtkConfigForm::OnSliderValue(GtkWidget* widget, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  const int32_t position = static_cast<int32_t>(gtk_range_get_value(GTK_RANGE(widget)) + 0.5);
  if (form->FQuiet > 0 || position == form->FSliderPosition) return;
  form->FSliderPosition = position;
  if (form->FEvents) form->FEvents->FormSliderChanged();
}

void TGtkConfigForm::OnReset(GtkWidget*, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  if (form->FEvents) form->FEvents->FormResetClicked();
}

void TGtkConfigForm::OnOk(GtkWidget*, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  if (form->FEvents) form->FEvents->FormOkClicked();
}

void TGtkConfigForm::OnCancel(GtkWidget*, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  if (form->FEvents) form->FEvents->FormCancelClicked();
}

int TGtkConfigForm::OnDelete(GtkWidget*, void*, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  if (form->FEvents)
    form->FEvents->FormCloseRequested();
  else
    form->Close();
  return true;  // the form hides itself; the window is destroyed with the form
}

int TGtkConfigForm::OnDraw(GtkWidget*, cairo_t* cr, void* self) {
  static_cast<TGtkConfigForm*>(self)->Paint(cr);
  return false;
}

int TGtkConfigForm::OnTimer(void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  const unsigned id = g_source_get_id(g_main_current_source());
  if (form->FEvents) form->FEvents->FormTimer();
  // The handler may have stopped this timer (and even started another).
  return form->FTimerId == id ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void TGtkConfigForm::Paint(cairo_t* cr) {
  Fill(cr, 0, 0, kFormWidth, kFormHeight, kFormColour);
  // Panel1 and what is drawn on it.
  const int x1 = kPanel1X, y1 = kPanel1Y;
  Fill(cr, x1, y1, 280, 306, kFormColour);
  Fill(cr, x1 + 10, y1 + 7, 259, 197, kShadowFill);
  Border(cr, x1 + 10, y1 + 7, 259, 197, kOuterShadowBorder);
  Fill(cr, x1 + 11, y1 + 9, 257, 194, kShadowFill);
  Border(cr, x1 + 11, y1 + 9, 257, 194, kLineColour);
  Fill(cr, x1 + 8, y1 + 7, 259, 195, kPanel4Colour);
  Border(cr, x1 + 8, y1 + 7, 259, 195, kSilver);
  // Panel2, which the preview fills.
  cairo_set_source_surface(cr, FPreview, kFormPreviewLeft, kFormPreviewTop);
  cairo_rectangle(cr, kFormPreviewLeft, kFormPreviewTop, kFormPreviewWidth, kFormPreviewHeight);
  cairo_fill(cr);
  Border(cr, x1 + 8, y1 + 210, 259, 17, kLineColour);
  Text(cr, FTitle, x1 + 11, y1 + 212, 257, 13, true);
  Border(cr, x1 + 8, y1 + 231, 259, 65, kLineColour);
  Text(cr, FDescription, x1 + 12, y1 + 233, 251, 54, false);
  // Panel3 and its separator.
  Fill(cr, kPanel3X, kPanel3Y, 99, 190, kWhite);
  Border(cr, kPanel3X, kPanel3Y, 99, 190, kLineColour);
  Fill(cr, kPanel3X + 5, kPanel3Y + 158, 89, 1, kLineColour);
}

}  // namespace veldra

// The settings dialog's window on GTK 3. The controls are GTK's own, placed
// at their design rectangles; the painted parts are drawn on one canvas under
// them, so each colour sits exactly where the design puts it, except the
// speed's value (a label) and the description (a scrolled text view). GTK
// draws at 96 DPI here, so design pixels are drawn as they are.
#include "frontend/gtk/uGtkConfigForm.h"

#include <gtk/gtk.h>

#include <cstring>

#include "core/uCodePage.h"

namespace veldra {

namespace {

const TConfigFormDesign& kDesign = kConfigFormDesign;
constexpr TDesignColour kTextColour = 0x000000;

// The design's font and colours, and the controls' own metrics the design
// leaves to the toolkit.
std::string Style() {
  // Each 0xRRGGBB design colour becomes a CSS rgb(): 0x336699 gives rgb(51, 102, 153).
  const auto points = std::to_string(kDesign.FontPoints);
  const auto rgb = [](TDesignColour c) {
    return "rgb(" + std::to_string(c >> 16 & 0xFF) + ", " + std::to_string(c >> 8 & 0xFF) + ", " +
           std::to_string(c & 0xFF) + ")";
  };
  // Zeroed paddings, margins and minimum sizes let each control fill exactly its design rectangle.
  // The negative vertical margin lets the slider's thumb, SliderThumb pixels high, reach past the
  // scale's height. The text view takes the Description part's fill.
  return "window, fixed { background-color: " + rgb(kDesign.Colour) + "; }\n" + "* { font-family: " + kDesign.FontName +
         ", \"DejaVu Sans\", sans-serif; font-size: " + points + "pt; }\n" +
         "checkbutton { padding: 0; margin: 0; min-height: 0; }\n"
         "checkbutton check { min-width: 11px; min-height: 11px; margin: 0 4px 0 0; }\n"
         "checkbutton label { padding: 0; }\n"
         "button { padding: 0 4px; min-height: 0; min-width: 0; }\n"
         "scale { padding: 0; margin: 0; min-height: 0; }\n"
         "scale trough { min-height: 3px; }\n"
         "scale slider { min-width: 9px; min-height: " +
         std::to_string(kDesign.SliderThumb) + "px; margin: -7px 0; }\n" +
         "scale marks, scale mark { margin: 0; min-height: 0; }\n"
         "scale mark indicator { min-height: 3px; }\n"
         "label { padding: 0; }\n"
         "textview, textview text { background-color: " +
         rgb(PaintedDesign(TPaintedPart::Description).Fill) + "; }\n";
}

void SetColour(cairo_t* cr, TDesignColour c) {
  // Splits the same 0xRRGGBB layout into cairo's 0 .. 1 channels.
  cairo_set_source_rgb(cr, (c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

void Fill(cairo_t* cr, const TDesignRect& r, TDesignColour c) {
  SetColour(cr, c);
  cairo_rectangle(cr, r.Left, r.Top, r.Width, r.Height);
  cairo_fill(cr);
}

// A one-pixel border inside the rectangle, as a form rectangle draws its pen.
void Border(cairo_t* cr, const TDesignRect& r, TDesignColour c) {
  SetColour(cr, c);
  cairo_set_line_width(cr, 1);
  // The half-pixel offsets put the 1-pixel line on pixel centres. The rectangle 10, 10, 20, 5
  // strokes from 10.5 to 29.5 and covers pixel columns 10 .. 29 only.
  cairo_rectangle(cr, r.Left + 0.5, r.Top + 0.5, r.Width - 1, r.Height - 1);
  cairo_stroke(cr);
}

void Text(cairo_t* cr, const std::string& text, const TDesignRect& r, bool bold) {
  // The clip cuts off text that runs past the rectangle; restore drops the clip and the colour
  // again.
  cairo_save(cr);
  cairo_rectangle(cr, r.Left, r.Top, r.Width, r.Height);
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // A family list with a trailing size, in Pango's description syntax.
  const std::string fontName =
      std::string(kDesign.FontName) + ", DejaVu Sans, sans-serif " + std::to_string(kDesign.FontPoints);
  PangoFontDescription* font = pango_font_description_from_string(fontName.c_str());
  if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  SetColour(cr, kTextColour);
  // No width is set on the layout, so the text does not wrap: it starts at the top left and is cut
  // off by the clip.
  cairo_move_to(cr, r.Left, r.Top);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_restore(cr);
}

GtkWidget* Place(GtkWidget* fixed, GtkWidget* widget, const TDesignRect& r) {
  gtk_widget_set_size_request(widget, r.Width, r.Height);
  gtk_fixed_put(GTK_FIXED(fixed), widget, r.Left, r.Top);
  return widget;
}

// Worked out once, when the file's statics are set up; ShowPreview invalidates exactly this area.
const TDesignRect kPreviewRect = ClientRect(PaintedDesign(TPaintedPart::Preview));

// These parts become GTK labels in the constructor, so Paint skips them.
bool IsFormLabel(const TPaintedDesign& part) {
  return part.Kind == TPaintKind::Text && part.Parent == TDesignParent::Form;
}

// A text wrapped at word boundaries (within a word only when the word alone
// is wider than the box) in a box that scrolls when the text is longer. The
// scroll bar is a real one, not an overlay that shows only under the pointer,
// so a longer text is seen to be longer.
GtkWidget* MakeScrollText(GtkWidget* fixed, const TDesignRect& r, GtkWidget*& textView) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // Never scrolls sideways; the vertical bar shows only when the text is taller than the box.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), false);
  textView = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(textView), false);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(textView), false);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(textView), GTK_WRAP_WORD_CHAR);
  // Not in the Tab order, which is the design's controls'; the wheel and the bar still scroll it.
  gtk_widget_set_can_focus(textView, false);
  gtk_container_add(GTK_CONTAINER(scroller), textView);
  return Place(fixed, scroller, r);
}

}  // namespace

TGtkConfigForm::TGtkConfigForm() {
  // The provider styles every window on the default screen at application priority, the message
  // box of ShowError included. It stays in effect after the unref below.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, Style().c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(FWindow), kDesign.Caption);
  gtk_window_set_resizable(GTK_WINDOW(FWindow), false);
  gtk_window_set_type_hint(GTK_WINDOW(FWindow), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(FWindow), GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(GTK_WINDOW(FWindow), kDesign.ClientWidth, kDesign.ClientHeight);
  // Closing the window goes through OnDelete, which passes the choice to the controller.
  g_signal_connect(FWindow, "delete-event", G_CALLBACK(OnDelete), this);

  GtkWidget* fixed = gtk_fixed_new();
  // The fixed container's size request sets the client size, since the window cannot be resized.
  gtk_widget_set_size_request(fixed, kDesign.ClientWidth, kDesign.ClientHeight);
  gtk_container_add(GTK_CONTAINER(FWindow), fixed);

  // Put in first, so the controls placed after it are drawn over it. It can take the focus so that
  // FocusScenePanel can move the focus onto it.
  FCanvas = Place(fixed, gtk_drawing_area_new(), {0, 0, kDesign.ClientWidth, kDesign.ClientHeight});
  gtk_widget_set_can_focus(FCanvas, true);
  g_signal_connect(FCanvas, "draw", G_CALLBACK(OnDraw), this);
  // The preview shows the Preview part's fill until the first ShowPreview.
  FPreview = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPreviewWidth, kPreviewHeight);
  cairo_t* cr = cairo_create(FPreview);
  Fill(cr, {0, 0, kPreviewWidth, kPreviewHeight}, PaintedDesign(TPaintedPart::Preview).Fill);
  cairo_destroy(cr);

  // The form's own texts are labels, in the toolkit's colour for labels; the
  // value beside the slider is one too, set by the controller.
  for (const TPaintedDesign& part : kDesign.Painted)
    if (IsFormLabel(part)) {
      GtkWidget* label = gtk_label_new(part.Text);
      gtk_widget_set_halign(label, GTK_ALIGN_START);
      gtk_widget_set_valign(label, GTK_ALIGN_START);
      // A label gets no size request and takes its natural size, from the design's top-left
      // corner.
      gtk_fixed_put(GTK_FIXED(fixed), label, part.Rect.Left, part.Rect.Top);
    } else if (part.Kind == TPaintKind::ValueText) {
      FSpeedValue = Place(fixed, gtk_label_new(part.Text), ClientRect(part));
      // The value stands at the right edge of its rectangle and at its top.
      gtk_label_set_xalign(GTK_LABEL(FSpeedValue), 1);
      gtk_label_set_yalign(GTK_LABEL(FSpeedValue), 0);
    } else if (part.Kind == TPaintKind::ScrollText) {
      MakeScrollText(fixed, ClientRect(part), FDescription);
      // The design text goes in unconverted; SetDescription converts the controller's text first.
      SetDescriptionUtf8(part.Text);
    }
  // FControls is indexed by role, and RoleOf maps a widget back to its role.
  for (const TControlDesign& d : kDesign.Controls)
    FControls[static_cast<size_t>(d.Role)] = Place(fixed, MakeControl(d), d.Rect);
}

GtkWidget* TGtkConfigForm::MakeControl(const TControlDesign& design) {
  GtkWidget* widget = nullptr;
  switch (design.Kind) {
    case TControlKind::Slider:
      // A range of 0 .. SliderMax in whole steps with no drawn value. With SliderMax 100 and
      // SliderTickEvery 10 there would be 11 marks, 0 to 100.
      widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, kDesign.SliderMax, 1);
      gtk_scale_set_draw_value(GTK_SCALE(widget), false);
      gtk_scale_set_digits(GTK_SCALE(widget), 0);
      gtk_range_set_round_digits(GTK_RANGE(widget), 0);
      gtk_range_set_increments(GTK_RANGE(widget), 1, kDesign.SliderPage);
      for (int p = 0; p <= kDesign.SliderMax; p += kDesign.SliderTickEvery)
        gtk_scale_add_mark(GTK_SCALE(widget), p, GTK_POS_BOTTOM, nullptr);
      g_signal_connect(widget, "value-changed", G_CALLBACK(OnSliderValue), this);
      break;
    case TControlKind::Button:
    // Both kinds of button report through OnClicked.
    case TControlKind::DefaultButton:
      widget = gtk_button_new_with_label(design.Caption);
      g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), this);
      break;
    case TControlKind::CheckBox:
      widget = gtk_check_button_new_with_label(design.Caption);
      g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), this);
      break;
  }
  return widget;
}

TGtkConfigForm::~TGtkConfigForm() {
  // The timer goes first so that OnTimer cannot run after the form is gone.
  if (FTimerId) g_source_remove(FTimerId);
  if (FWindow) gtk_widget_destroy(FWindow);
  if (FPreview) cairo_surface_destroy(FPreview);
}

void TGtkConfigForm::SetSliderPosition(int32_t position) {
  // While FQuiet is above 0, Report drops events, so a position the controller sets does not come
  // back to it as a change. A counter keeps nested quiet sections quiet. Recording FSliderPosition
  // also stops OnSliderValue from taking this value for a new one.
  ++FQuiet;
  FSliderPosition = position;
  gtk_range_set_value(GTK_RANGE(Control(TConfigControl::Speed)), position);
  --FQuiet;
}

bool TGtkConfigForm::Checked(TConfigControl box) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Control(box)));
}

void TGtkConfigForm::SetChecked(TConfigControl box, bool checked) {
  ++FQuiet;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control(box)), checked);
  --FQuiet;
}

bool TGtkConfigForm::Enabled(TConfigControl box) { return gtk_widget_get_sensitive(Control(box)); }

void TGtkConfigForm::SetEnabled(TConfigControl box, bool enabled) { gtk_widget_set_sensitive(Control(box), enabled); }

void TGtkConfigForm::SetTitle(const std::string& text) {
  // Paint draws FTitle; only the title box is invalidated.
  FTitle = Win1252ToUtf8(text);
  QueueTextRedraw();
}

void TGtkConfigForm::SetDescription(const std::string& text) { SetDescriptionUtf8(Win1252ToUtf8(text)); }

void TGtkConfigForm::SetDescriptionUtf8(const std::string& text) {
  // The length is passed explicitly, so the text does not need a terminating null.
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(FDescription)), text.c_str(),
                           static_cast<int>(text.size()));
}

void TGtkConfigForm::SetCaption(const std::string& text) {
  gtk_window_set_title(GTK_WINDOW(FWindow), Win1252ToUtf8(text).c_str());
}

// Unlike the title and the caption, this text goes to GTK without conversion.
void TGtkConfigForm::SetSpeedText(const std::string& text) { gtk_label_set_text(GTK_LABEL(FSpeedValue), text.c_str()); }

void TGtkConfigForm::QueueTextRedraw() {
  const TDesignRect title = ClientRect(PaintedDesign(TPaintedPart::TitleBox));
  gtk_widget_queue_draw_area(FCanvas, title.Left, title.Top, title.Width, title.Height);
}

void TGtkConfigForm::ShowPreview(const TBitmap32& bitmap) {
  // A bitmap of any other size is ignored.
  if (bitmap.Width() != kPreviewWidth || bitmap.Height() != kPreviewHeight) return;
  // Cairo needs a flush before direct writes to an image surface and mark_dirty after them.
  cairo_surface_flush(FPreview);
  // Both keep a pixel as one native 32-bit word, red in bits 16 to 23; the
  // top byte is not shown.
  unsigned char* data = cairo_image_surface_get_data(FPreview);
  const int stride = cairo_image_surface_get_stride(FPreview);
  // The copy goes row by row because cairo's stride may be wider than kPreviewWidth * 4 bytes.
  for (int32_t y = 0; y < kPreviewHeight; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, bitmap.Bits() + static_cast<size_t>(y) * kPreviewWidth,
                kPreviewWidth * sizeof(uint32_t));
  cairo_surface_mark_dirty(FPreview);
  gtk_widget_queue_draw_area(FCanvas, kPreviewRect.Left, kPreviewRect.Top, kPreviewRect.Width, kPreviewRect.Height);
}

void TGtkConfigForm::FocusScenePanel() { gtk_widget_grab_focus(FCanvas); }

void TGtkConfigForm::SetPreviewTimerEnabled(bool enabled) {
  // A second enable adds no second timer, and a second disable removes nothing.
  if (enabled == (FTimerId != 0)) return;
  if (!enabled) {
    g_source_remove(FTimerId);
    FTimerId = 0;
    return;
  }
  // Below input and painting, so a timer that is always due never starves them.
  FTimerId = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, kDesign.PreviewTimerMs, reinterpret_cast<GSourceFunc>(OnTimer),
                                this, nullptr);
}

void TGtkConfigForm::ShowError(const std::string& text) {
  // The "%s" format keeps any % in the message from being read as a format directive.
  // gtk_dialog_run blocks in its own loop until OK is pressed.
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(FWindow), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                          "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), kDesign.Caption);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

void TGtkConfigForm::Run() {
  // Once CloseDialog has run, Run returns at once. Otherwise gtk_main blocks until CloseDialog
  // calls gtk_main_quit.
  if (FClosed) return;
  gtk_widget_show_all(FWindow);
  FRunning = true;
  gtk_main();
  FRunning = false;
}

void TGtkConfigForm::CloseDialog() {
  // Repeated calls do nothing. The window is only hidden; the destructor destroys it.
  // gtk_main_quit is called only from inside Run's loop, so a close before Run leaves no stray
  // quit.
  if (FClosed) return;
  FClosed = true;
  SetPreviewTimerEnabled(false);
  gtk_widget_hide(FWindow);
  if (FRunning) gtk_main_quit();
}

size_t TGtkConfigForm::RoleOf(GtkWidget* widget) const {
  for (size_t i = 0; i < kConfigControlCount; ++i)
    if (FControls[i] == widget) return i;
  // kConfigControlCount stands for a widget that is not one of the controls.
  return kConfigControlCount;
}

void TGtkConfigForm::Report(GtkWidget* widget) {
  const size_t role = RoleOf(widget);
  // Events are dropped while quiet, when no listener is set, and for widgets that are not
  // controls.
  if (FQuiet > 0 || !FEvents || role == kConfigControlCount) return;
  FEvents->ControlChanged(static_cast<TConfigControl>(role));
}

void TGtkConfigForm::OnToggled(GtkWidget* widget, void* self) { static_cast<TGtkConfigForm*>(self)->Report(widget); }

void TGtkConfigForm::OnClicked(GtkWidget* widget, void* self) { static_cast<TGtkConfigForm*>(self)->Report(widget); }

void TGtkConfigForm::OnSliderValue(GtkWidget* widget, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  // Adding 0.5 rounds a non-negative value to the nearest position: 41.6 gives 42.
  const int32_t position = static_cast<int32_t>(gtk_range_get_value(GTK_RANGE(widget)) + 0.5);
  // A change is reported only when the rounded position differs from the last one recorded,
  // whether that was recorded here or by SetSliderPosition.
  if (form->FQuiet > 0 || position == form->FSliderPosition) return;
  form->FSliderPosition = position;
  form->Report(widget);
}

int TGtkConfigForm::OnDelete(GtkWidget*, void*, void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  // With a listener, the controller decides whether to close; without one, the form closes itself.
  if (form->FEvents)
    form->FEvents->CloseRequested();
  else
    form->CloseDialog();
  return true;  // the form hides itself; the window is destroyed with the form
}

int TGtkConfigForm::OnDraw(GtkWidget*, cairo_t* cr, void* self) {
  static_cast<TGtkConfigForm*>(self)->Paint(cr);
  // Returning false lets other draw handlers run as well.
  return false;
}

int TGtkConfigForm::OnTimer(void* self) {
  auto* form = static_cast<TGtkConfigForm*>(self);
  // The id of the running source is taken before the handler, which may replace FTimerId.
  const unsigned id = g_source_get_id(g_main_current_source());
  if (form->FEvents) form->FEvents->PreviewTimerFired();
  // The handler may have stopped this timer (and even started another).
  return form->FTimerId == id ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void TGtkConfigForm::Paint(cairo_t* cr) {
  // The background is filled again on every draw, then the parts are painted in design order,
  // later parts over earlier ones.
  Fill(cr, {0, 0, kDesign.ClientWidth, kDesign.ClientHeight}, kDesign.Colour);
  for (const TPaintedDesign& part : kDesign.Painted) {
    const TDesignRect r = ClientRect(part);
    switch (part.Kind) {
      case TPaintKind::Box:
        // kNoColour leaves out the fill or the border.
        if (part.Fill != kNoColour) Fill(cr, r, part.Fill);
        if (part.Border != kNoColour) Border(cr, r, part.Border);
        break;
      case TPaintKind::Text:
      case TPaintKind::BoldText:
        if (IsFormLabel(part)) break;
        // Every Text or BoldText part not placed on the form shows FTitle, the one painted string.
        Text(cr, FTitle, r, part.Kind == TPaintKind::BoldText);
        break;
      case TPaintKind::ValueText:
      case TPaintKind::ScrollText:
        break;  // widgets of their own
      case TPaintKind::Picture:
        // The surface origin sits at the rectangle's top left, and the rectangle limits the fill
        // to the preview area.
        cairo_set_source_surface(cr, FPreview, r.Left, r.Top);
        cairo_rectangle(cr, r.Left, r.Top, r.Width, r.Height);
        cairo_fill(cr);
        break;
    }
  }
}

}  // namespace veldra

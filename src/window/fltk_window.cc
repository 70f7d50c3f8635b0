// The desktop window on FLTK. Texts come in the family's code page and are shown in UTF-8;
// the timer is a schedule on the Env's monotonic clock, and every wait is one FLTK wait
// that also wakes for the close signals and watched files (their descriptors are handed
// to FLTK), so the window stays responsive while the program waits. Built into the
// window module only (see fltk_window.h).
#include "window/fltk_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "platform/host_events.h"
#include "text/code_page.h"

// After the family's headers: X11 defines Status, Window and more as macros.
// clang-format off
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>
// clang-format on

#include "trawlix_icon_png.h"  // kTrawlixIconPng, made from assets/trawlix.png

namespace olm {

namespace {

// A family text for display: code page to UTF-8, CR LF (or a lone CR) to one line break.
std::string DisplayText(const CodePage& code_page, std::string_view text) {
  std::string utf8 = code_page.ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '\r') {
      out += utf8[i];
    } else if (i + 1 >= utf8.size() || utf8[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// The family and weight fontconfig picks for a pattern.
std::string MatchFamily(const char* pattern, int* weight) {
  std::string family;
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (wanted == nullptr) return family;
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, wanted, &result);
  if (match != nullptr) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
      family = reinterpret_cast<const char*>(name);
    }
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, weight) != FcResultMatch) *weight = 0;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(wanted);
  return family;
}

// The label's font as an FLTK font name (its first character is the style: ' ' regular,
// 'B' bold): "Arial Black" when it is installed, else the heaviest sans-serif that
// fontconfig finds, in bold when that is what it has.
std::string LabelFontName() {
  if (!FcInit()) return "Bsans";
  int weight = 0;
  if (strcasecmp(MatchFamily("Arial Black", &weight).c_str(), "Arial Black") == 0) {
    return " Arial Black";
  }
  std::string family = MatchFamily("sans-serif:weight=black", &weight);
  if (family.empty() || family.find(',') != std::string::npos) return "Bsans";
  return (weight >= FC_WEIGHT_BOLD ? "B" : " ") + family;
}

// A box that draws its text as it is: FLTK's labels would read "@" as a symbol.
class PlainText : public Fl_Box {
 public:
  PlainText(int x, int y, int w, int h, Fl_Align align) : Fl_Box(x, y, w, h), align_(align) {
    box(FL_FLAT_BOX);
  }
  void set_text(std::string text) {
    text_ = std::move(text);
    redraw();
  }
  const std::string& text() const { return text_; }

 protected:
  void draw() override {
    draw_box();
    fl_font(labelfont(), labelsize());
    fl_color(labelcolor());
    fl_push_clip(x(), y(), w(), h());
    fl_draw(text_.c_str(), x(), y(), w(), h(), align_, nullptr, 0);
    fl_pop_clip();
  }

 private:
  Fl_Align align_;
  std::string text_;
};

// The warning icon: a yellow triangle with a black exclamation mark.
class WarningIcon : public Fl_Widget {
 public:
  WarningIcon(int x, int y, int size) : Fl_Widget(x, y, size, size) {}

 protected:
  void draw() override {
    const double s = w();
    const double x0 = x(), y0 = y();
    fl_color(fl_rgb_color(0xF5, 0xC2, 0x11));
    fl_begin_polygon();
    fl_vertex(x0 + s / 2, y0 + s * 0.04);
    fl_vertex(x0 + s * 0.98, y0 + s * 0.92);
    fl_vertex(x0 + s * 0.02, y0 + s * 0.92);
    fl_end_polygon();
    fl_color(fl_rgb_color(0x8A, 0x6A, 0x00));
    fl_begin_loop();
    fl_vertex(x0 + s / 2, y0 + s * 0.04);
    fl_vertex(x0 + s * 0.98, y0 + s * 0.92);
    fl_vertex(x0 + s * 0.02, y0 + s * 0.92);
    fl_end_loop();
    fl_color(FL_BLACK);
    const int bar = std::max(2, static_cast<int>(s * 0.12));
    const int cx = x() + static_cast<int>(s / 2) - bar / 2;
    fl_rectf(cx, y() + static_cast<int>(s * 0.32), bar, static_cast<int>(s * 0.32));
    fl_rectf(cx, y() + static_cast<int>(s * 0.72), bar, bar);
  }
};

// The face colour of classic desktop windows and dialogs.
constexpr Fl_Color kFaceColor = 0xF0F0F000;

class FltkWindow : public Window {
 public:
  FltkWindow(Env& env, HostEvents& events, double scale)
      : env_(env), events_(events), scale_(scale), font_name_(LabelFontName()) {
    events_.Listen();
    Fl::set_font(FL_FREE_FONT, font_name_.c_str());
    window_ = std::make_unique<Fl_Window>(Px(DesktopLayout::kClientWidth),
                                          Px(DesktopLayout::kClientHeight));
    window_->color(kFaceColor);
    label_ = new PlainText(Px(DesktopLayout::kLabelX), Px(DesktopLayout::kLabelY),
                           Px(DesktopLayout::kLabelWidth), Px(DesktopLayout::kLabelHeight),
                           FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    label_->color(kFaceColor);
    label_->labelfont(FL_FREE_FONT);
    // 12 points at 96 dots per inch are 16 pixels.
    label_->labelsize(Px(DesktopLayout::kLabelPoints * 96 / 72));
    label_->set_text("Ready.");
    window_->end();
    window_->resizable(nullptr);  // a fixed single border: no resizing, no maximising
    window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    window_->xclass("trawlix");
    window_->callback(OnClose, this);
    icon_ = std::make_unique<Fl_PNG_Image>(nullptr, kTrawlixIconPng,
                                           static_cast<int>(sizeof kTrawlixIconPng));
    if (icon_->w() > 0) window_->icon(icon_.get());
  }

  ~FltkWindow() override {
    StopWatching();
    if (window_) window_->hide();
    Fl::flush();
  }

  void SetCaption(std::string_view caption) override {
    window_->copy_label(DisplayText(env_.code_page(), caption).c_str());
  }

  void SetLabel(std::string_view label) override {
    std::string text = DisplayText(env_.code_page(), label);
    if (text == label_->text()) return;  // a pass that only says "Ready." again draws nothing
    label_->set_text(std::move(text));
    Repaint();  // at once: the event loop does not run during a pass
  }

  int TimerInterval() const override { return timer_.interval(); }
  void SetTimerInterval(int milliseconds) override {
    timer_.SetInterval(milliseconds, env_.MonotonicSeconds());
  }

  void ShowWarning(std::string_view message, std::string_view caption) override;

  // Start-up waits before the window is shown: the notice goes where the program's
  // messages go, standard error (the desktop's session log when started from a menu).
  void ShowWaiting(std::string_view what) override {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: waiting for %s\n", env_.ProgramName().c_str(),
                 DisplayText(env_.code_page(), what).c_str());
  }

  void DoEvents() override {
    WatchHostEvents();
    Fl::check();
  }

  bool CloseRequested() const override { return closed_ || events_.CloseRequested(); }

  Wake WaitForTick() override {
    ShowOnce();
    for (;;) {
      if (CloseRequested()) return Wake::kClosed;
      if (file_event_) {
        file_event_ = false;
        return Wake::kEvent;
      }
      double wait;
      if (timer_.TakeTick(env_.MonotonicSeconds(), &wait)) return Wake::kTick;
      Wait(wait);
    }
  }

  void RunEventsFor(double seconds) override {
    const double deadline = env_.MonotonicSeconds() + seconds;
    for (;;) {
      if (CloseRequested()) return;
      const double left = deadline - env_.MonotonicSeconds();
      if (left <= 0) return;
      Wait(left);
    }
  }

  void WatchFile(std::string_view family_path) override {
    // Without the watch the timer still finds every request; it is only later.
    env_.WatchFile(family_path).IgnoreError();
    WatchHostEvents();
  }

 private:
  int Px(int pixels_at_96_dpi) const {
    return static_cast<int>(std::lround(pixels_at_96_dpi * scale_));
  }

  // One wait of FLTK's loop: up to `seconds`, ended early by any event (window, close
  // signal or watched file).
  void Wait(double seconds) {
    WatchHostEvents();
    // FLTK takes a finite time; a day stands for no limit.
    Fl::wait(std::isfinite(seconds) ? std::max(seconds, 0.0) : 86400.0);
  }

  // Start-up is over when the loop first waits: the window is shown then.
  void ShowOnce() {
    if (shown_) return;
    shown_ = true;
    window_->show();
    ForbidMaximise();
    Fl::check();
    window_->redraw();
    Repaint();
  }

  // Draws what is damaged and waits until the display has it, so that the window shows
  // what the program last said, whatever comes next.
  void Repaint() {
    Fl::flush();
    XSync(fl_display, False);
  }

  // Asks the window manager for a border with minimise and close only (the Motif hints
  // that X11 window managers read); the fixed size already rules out resizing.
  void ForbidMaximise() {
    struct {
      unsigned long flags, functions, decorations;
      long input_mode;
      unsigned long status;
    } hints = {1 | 2, 1 << 2 | 1 << 3 | 1 << 5, 1 << 1 | 1 << 3 | 1 << 4 | 1 << 5, 0, 0};
    // flags: functions and decorations; functions: move, minimise, close; decorations:
    // border, title, menu, minimise.
    Atom atom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, fl_xid(window_.get()), atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
  }

  // Hands the host events' descriptors to FLTK (the file changes' is opened by the first
  // watched file, perhaps through the Env directly).
  void WatchHostEvents() {
    if (closed_seen_) return;
    Track(events_.signal_fd(), &signal_fd_);
    Track(events_.file_change_fd(), &file_fd_);
  }
  void Track(int fd, int* tracked) {
    if (fd == *tracked) return;
    if (*tracked >= 0) Fl::remove_fd(*tracked);
    *tracked = fd;
    if (fd >= 0) Fl::add_fd(fd, FL_READ, OnHostEvent, this);
  }
  void StopWatching() {
    closed_seen_ = true;
    if (signal_fd_ >= 0) Fl::remove_fd(signal_fd_);
    if (file_fd_ >= 0) Fl::remove_fd(file_fd_);
    signal_fd_ = file_fd_ = -1;
  }

  static void OnHostEvent(int, void* data) {
    auto* self = static_cast<FltkWindow*>(data);
    switch (self->events_.Wait(0)) {
      case HostEvents::Event::kFileChange:
        self->file_event_ = true;
        break;
      case HostEvents::Event::kClose:
        // From now on the close is reported at once and nothing is drained: a descriptor
        // left readable would keep FLTK's loop spinning.
        self->StopWatching();
        break;
      case HostEvents::Event::kTimeout:
        break;
    }
  }

  static void OnClose(Fl_Widget*, void* data) {
    // FLTK calls this for Escape too; only the window manager's close closes.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<FltkWindow*>(data)->closed_ = true;
  }

  Env& env_;
  HostEvents& events_;
  const double scale_;
  const std::string font_name_;  // FLTK keeps a pointer to it
  std::unique_ptr<Fl_Window> window_;
  PlainText* label_;  // owned by window_
  std::unique_ptr<Fl_PNG_Image> icon_;
  TickSchedule timer_;
  bool shown_ = false;
  bool closed_ = false;      // closed through the window manager
  bool file_event_ = false;  // a watched file changed since the last wake
  bool closed_seen_ = false;
  int signal_fd_ = -1, file_fd_ = -1;  // the descriptors FLTK watches
};

void FltkWindow::ShowWarning(std::string_view message, std::string_view caption) {
  const std::string text = DisplayText(env_.code_page(), message);
  const int font_size = Px(12);  // 9 points, the size of desktop dialogs
  fl_font(FL_HELVETICA, font_size);
  int text_w = Px(420), text_h = 0;
  fl_measure(text.c_str(), text_w, text_h, 0);
  const int margin = Px(12), icon = Px(32), button_w = Px(88), button_h = Px(26);
  const int w = margin + icon + margin + text_w + margin;
  const int h = margin + std::max(icon, text_h) + margin + button_h + margin;

  Fl_Window box((Fl::w() - w) / 2, (Fl::h() - h) / 2, w, h);
  box.copy_label(DisplayText(env_.code_page(), caption).c_str());
  box.color(FL_WHITE);
  box.set_modal();
  box.xclass("trawlix");
  WarningIcon sign(margin, margin, icon);
  PlainText body(margin + icon + margin, margin, text_w, text_h,
                 FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  body.color(FL_WHITE);
  body.labelfont(FL_HELVETICA);
  body.labelsize(font_size);
  body.set_text(text);
  Fl_Box footer(0, h - margin - button_h - margin, w, margin + button_h + margin);
  footer.box(FL_FLAT_BOX);
  footer.color(kFaceColor);
  Fl_Button ok(w - margin - button_w, h - margin - button_h, button_w, button_h, "OK");
  ok.labelsize(font_size);
  ok.shortcut(FL_Enter);
  box.end();
  if (icon_->w() > 0) box.icon(icon_.get());
  // OK, Enter, Escape and the window manager's close all answer the one question.
  bool answered = false;
  auto answer = [](Fl_Widget*, void* flag) { *static_cast<bool*>(flag) = true; };
  ok.callback(answer, &answered);
  box.callback(answer, &answered);
  box.show();
  fl_beep(FL_BEEP_MESSAGE);  // the warning's sound
  while (!answered && box.shown() && !CloseRequested()) Wait(86400.0);
  box.hide();
  Fl::flush();
}

}  // namespace

const char* olm_window_module_version() {
  return OLM_VERSION;
}

Window* olm_open_desktop_window(Env* env, HostEvents* events) {
  // FLTK ends the process when it cannot open its display: open it here first.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  fl_open_display(display);
  return new FltkWindow(*env, *events, DisplayScaleFromDpi(XGetDefault(display, "Xft", "dpi")));
}

}  // namespace olm

// The desktop window's scale from the display's Xft.dpi setting; outside the window
// module, so that it is tested without loading the toolkit.
#include <cstdlib>

#include "window/fltk_window.h"

namespace olm {

double DisplayScaleFromDpi(const char* xft_dpi) {
  if (xft_dpi == nullptr) return 1.0;
  char* end;
  const double dpi = std::strtod(xft_dpi, &end);
  if (end == xft_dpi || !(dpi >= 24 && dpi <= 960)) return 1.0;
  return dpi / 96.0;
}

}  // namespace olm

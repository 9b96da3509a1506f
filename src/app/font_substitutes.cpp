#include "app/font_substitutes.h"

#include <fontconfig/fontconfig.h>

namespace sonvela::app {

namespace {

// "accept" puts the stand-ins right after the asked-for family with the same
// binding: a machine that has the face uses it, any other uses the first
// stand-in it has.
constexpr const char kAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>微软雅黑</family>
    <accept>
      <family>Noto Sans CJK SC</family>
      <family>Source Han Sans SC</family>
      <family>WenQuanYi Micro Hei</family>
      <family>Droid Sans Fallback</family>
    </accept>
  </alias>
  <alias binding="same">
    <family>Microsoft YaHei</family>
    <accept>
      <family>Noto Sans CJK SC</family>
      <family>Source Han Sans SC</family>
      <family>WenQuanYi Micro Hei</family>
      <family>Droid Sans Fallback</family>
    </accept>
  </alias>
</fontconfig>
)";

}  // namespace

bool add_font_substitutes() {
  static const bool added = [] {
    if (!FcInit()) return false;
    FcConfig* config = FcConfigGetCurrent();
    return config != nullptr &&
           FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases),
                                          FcFalse) == FcTrue;
  }();
  return added;
}

}  // namespace sonvela::app

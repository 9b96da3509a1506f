#pragma once
// The service's identifiers of the seven music platforms, in the order the
// platform buttons are tested: the last checked one in this order wins.

#include <array>

#include "text/text.h"

namespace sonvela::search {

enum class Platform { QQ, WangYi, KuGou, KuWo, XiaMi, FiveSingOriginal, FiveSingCover };

struct PlatformEntry {
  Platform platform;
  const char* code;  // the form field "type"
};

// The window's platform buttons follow this order too (its captions are the
// window's own).
inline constexpr std::array<PlatformEntry, 7> kPlatformTable{{
    {Platform::QQ, "qq"},
    {Platform::WangYi, "netease"},
    {Platform::KuGou, "kugou"},
    {Platform::KuWo, "kuwo"},
    {Platform::XiaMi, "xiami"},
    {Platform::FiveSingOriginal, "5singyc"},
    {Platform::FiveSingCover, "5singfc"},
}};

}  // namespace sonvela::search

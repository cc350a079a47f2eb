#include "vm/midp/font_files.h"

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#define KV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LEAK_CHECKED 1
#endif
#endif
#ifdef KV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <mutex>

namespace kv {
namespace {

// A Latin, Greek and Cyrillic face with many symbols, then a CJK face.
constexpr std::array<const char*, 2> kPreferredFamilies = {"DejaVu Sans", "WenQuanYi Micro Hei"};

// fontconfig's configuration and the sorted font list are made once and kept for the process;
// every call goes through this lock, so fontconfig is never entered from two threads at once.
std::mutex fc_lock;

FcConfig* config() {
  static FcConfig* made = [] {
    // fontconfig keeps part of a configuration where the leak checker cannot see it; this one
    // lives as long as the process on purpose.
#ifdef KV_LEAK_CHECKED
    __lsan_disable();
#endif
    FcConfig* c = FcInitLoadConfigAndFonts();
#ifdef KV_LEAK_CHECKED
    __lsan_enable();
#endif
    return c;
  }();
  return made;
}

FcPattern* base_pattern(const char* family, bool bold) {
  FcPattern* p = FcPatternCreate();
  if (!p) return nullptr;
  if (family) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(p, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config(), p, FcMatchPattern);
  FcDefaultSubstitute(p);
  return p;
}

std::optional<FontFile> file_of(const FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcBool scalable = FcFalse;
  if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) return std::nullopt;
  return FontFile{reinterpret_cast<const char*>(file), index};
}

bool has_family(const FcPattern* font, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (name && FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
  }
  return false;
}

// Every scalable face of the system, best match for the weight first, with its characters.
const FcFontSet* sorted_fonts(bool bold) {
  static std::array<FcFontSet*, 2> sets{};
  static std::array<bool, 2> made{};
  if (!made[bold]) {
    made[bold] = true;
    if (config()) {
      if (FcPattern* p = base_pattern("sans-serif", bold)) {
        FcResult result = FcResultNoMatch;
        sets[bold] = FcFontSort(config(), p, FcFalse, nullptr, &result);
        FcPatternDestroy(p);
      }
    }
  }
  return sets[bold];
}

}  // namespace

std::vector<FontFile> preferred_fallback_fonts(bool bold) {
  std::lock_guard lock(fc_lock);
  std::vector<FontFile> out;
  if (!config()) return out;
  for (const char* family : kPreferredFamilies) {
    FcPattern* p = base_pattern(family, bold);
    if (!p) continue;
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config(), p, &result);
    FcPatternDestroy(p);
    if (!font) continue;
    // fontconfig answers with its nearest face whatever the family; only the family asked for
    // gives the same look everywhere.
    if (has_family(font, family)) {
      if (auto f = file_of(font)) out.push_back(std::move(*f));
    }
    FcPatternDestroy(font);
  }
  return out;
}

std::optional<FontFile> fallback_font_for(uint32_t code_point, bool bold) {
  std::lock_guard lock(fc_lock);
  const FcFontSet* set = sorted_fonts(bold);
  if (!set) return std::nullopt;
  for (int i = 0; i < set->nfont; ++i) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    if (!FcCharSetHasChar(chars, code_point)) continue;
    if (auto f = file_of(set->fonts[i])) return f;
  }
  return std::nullopt;
}

}  // namespace kv

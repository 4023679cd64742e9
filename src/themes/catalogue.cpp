#include "themes/catalogue.hpp"

#include <cstdint>
#include <vector>

namespace corvane::themes {
namespace {

struct Ui {
  std::uint32_t background, background_deep, panel;
  float panel_opacity;
  std::uint32_t raised;
  float raised_opacity;
  std::uint32_t edge;
  float edge_opacity, edge_mix;
  std::uint32_t text, text_secondary, text_muted, accent, link, on_accent, success, warning, danger;
};

// The nineteen sky words run glow (3), scene (10), then the sky from the top down (6).
ThemeColors colours(SceneSlot landscape, SceneSlot effect, const std::array<std::uint32_t, 19>& sky, const Ui& ui) {
  ThemeColors c;
  c.landscape = landscape;
  c.effect = effect;
  for (std::size_t i = 0; i < 3; ++i) c.glow[i] = rgb(sky[i]);
  for (std::size_t i = 0; i < 10; ++i) c.scene[i] = rgb(sky[3 + i]);
  for (std::size_t i = 0; i < 6; ++i) c.sky[i] = rgb(sky[13 + i]);
  c.background = rgb(ui.background), c.background_deep = rgb(ui.background_deep);
  c.panel = rgb(ui.panel), c.panel_opacity = ui.panel_opacity;
  c.raised = rgb(ui.raised), c.raised_opacity = ui.raised_opacity;
  c.edge = rgb(ui.edge), c.edge_opacity = ui.edge_opacity, c.edge_mix = ui.edge_mix;
  c.text = rgb(ui.text), c.text_secondary = rgb(ui.text_secondary), c.text_muted = rgb(ui.text_muted);
  c.accent = rgb(ui.accent), c.link = rgb(ui.link), c.on_accent = rgb(ui.on_accent);
  c.success = rgb(ui.success), c.warning = rgb(ui.warning), c.danger = rgb(ui.danger);
  c.dark = true;
  return c;
}

const std::vector<NamedTheme>& catalogue() {
  static const std::vector<NamedTheme> themes = {
      {"sunrise", "Sunrise", "A warm dawn", 0, rgb(0xC2366F), 0,
       colours({}, {},
               {0xFFE0A8, 0xFFC48F, 0xFF9A6E, 0x3D1A3A, 0x1A0C1A, 0x4A1E44, 0x8A3460, 0xD96A86, 0x6A2C5A, 0xB4507A,
                0xFFB08F, 0x2A1228, 0xFFF1F6, 0x170C19, 0x1F0F20, 0x2C1229, 0x5A1D3A, 0x9C3A5A, 0xF08A6A},
               {0x170C19, 0x130A15, 0x2A1428, 0.88f, 0x3A1C36, 0.92f, 0xFFB3CF, 0.12f, 0.1f, 0xFFF1F6, 0xF1D3DF,
                0xCFA9BB, 0xC2366F, 0xFF9EC0, 0xFFFFFF, 0x6FDBA0, 0xFFC48F, 0xFF9A9A})},
      {"hypr_neon", "Hypr Neon", "Neon on pure black", 1, rgb(0x3FE0FF), 0,
       colours({1, {rgb(0xB04CFF), rgb(0x3FE0FF), rgb(0x000000)}}, {5, {rgb(0xFF4FD8), rgb(0x3FE0FF), rgb(0x000000)}},
               {0xFF4FD8, 0xFF7AA8, 0xFFB36B, 0x0B0618, 0x030209, 0x0B0618, 0x120926, 0x1A0C34, 0x2A0F46, 0x3A125C,
                0x1C4A66, 0x06040D, 0xBFF6FF, 0x000000, 0x010007, 0x04020F, 0x0B041C, 0x1C0630, 0x3A0A48},
               {0x000000, 0x000000, 0x07060D, 0.96f, 0x110F1C, 0.97f, 0xFF4FD8, 0.24f, 0.12f, 0xE9F6FF, 0xC6D6EA,
                0x97A6C2, 0x3FE0FF, 0x7CECFF, 0x02141C, 0xA6E3A1, 0xF9E2AF, 0xFF8FB0})},
      {"deep_ocean", "Deep Ocean", "Light through deep water", 2, rgb(0x2CC4D6), 0,
       colours({}, {1, {rgb(0x8FEEFF), rgb(0xBFF6FF), rgb(0xFFFFFF)}},
               {0xD8FBFF, 0xA6EEF7, 0x62D4E6, 0x0A4458, 0x04202B, 0x0B4A5C, 0x11677C, 0x2A8FA3, 0x13607A, 0x2288A0,
                0x5CC0D0, 0x06303F, 0xDFFAFF, 0x031A24, 0x052A38, 0x083C4E, 0x0B5468, 0x10708A, 0x2A9BB0},
               {0x041C26, 0x03141C, 0x07242F, 0.88f, 0x0D3342, 0.92f, 0x9FE8F2, 0.12f, 0.1f, 0xEAFCFF, 0xC4E6EC,
                0x93BCC6, 0x2CC4D6, 0x7FE3EE, 0x03212B, 0x6FE3A8, 0xFFD37A, 0xFF9A9A})},
      {"autumn_forest", "Autumn Forest", "Falling leaves at dusk", 2, rgb(0xE0782A), 0,
       colours({}, {2, {rgb(0xD9531E), rgb(0xF0A02A), rgb(0x9C3A14)}},
               {0xFFE3A0, 0xFFBF5C, 0xF0892A, 0x3A1C0E, 0x160A05, 0x3D1D0F, 0x6E3414, 0xB8621F, 0x5A2C14, 0x9A4D1A,
                0xE89A4A, 0x2A1409, 0xFFE9C8, 0x140B07, 0x24120A, 0x3A1B0D, 0x5E2A10, 0x9A4A14, 0xE08A2E},
               {0x160C07, 0x120907, 0x2A1509, 0.88f, 0x3B1F10, 0.92f, 0xFFC58A, 0.12f, 0.1f, 0xFFF4E6, 0xF0D8BD,
                0xC8A78A, 0xE0782A, 0xFFB26B, 0x1E0E05, 0xB5D96B, 0xFFCF6B, 0xFF9A8A})},
      {"cherry_blossom", "Cherry Blossom", "Petals on a pink evening", 2, rgb(0xF59AC0), 0,
       colours({}, {3, {rgb(0xFFC2D9), rgb(0xFF8FB8), rgb(0x000000)}},
               {0xFFF0F6, 0xFFD0E2, 0xF5A0C0, 0x3A2655, 0x160F28, 0x3A2A5C, 0x6A4A86, 0xB87CA8, 0x4F3A74, 0x8B64A0,
                0xE8A8C8, 0x2A1D44, 0xFFF0FA, 0x120D1F, 0x1F1633, 0x32214D, 0x4F3166, 0x7D4A80, 0xC98BB0},
               {0x140E22, 0x0F0A1B, 0x251A3A, 0.88f, 0x32244D, 0.92f, 0xFFD0E4, 0.12f, 0.1f, 0xFFF4FA, 0xEAD8EF,
                0xB9A6CC, 0xF59AC0, 0xFFC2DA, 0x2A0F1F, 0x8FE3B0, 0xFFD59A, 0xFF9AA8})},
      {"midnight_aurora", "Midnight Aurora", "Northern lights", 2, rgb(0x4FE0A0), 0,
       colours({}, {4, {rgb(0x3DFFA0), rgb(0x9B6BFF), rgb(0x35D6FF)}},
               {0xEAFFF5, 0xBDF5DD, 0x7FE0B8, 0x0D2236, 0x040A14, 0x0A1A2E, 0x10304A, 0x1D4A60, 0x14304A, 0x1F5068,
                0x3C8A90, 0x07121F, 0xEEFAFF, 0x02060F, 0x040C1C, 0x071428, 0x0B1E34, 0x10304A, 0x1A4A5C},
               {0x030812, 0x02050D, 0x0A1426, 0.88f, 0x122238, 0.92f, 0xA8F0D0, 0.12f, 0.1f, 0xEEFFF8, 0xCCE8E0,
                0x92B8B0, 0x4FE0A0, 0x9AF5CC, 0x03140E, 0x7FF0A8, 0xFFD98A, 0xFF9AA0})},
      {"overworld", "Overworld", "Blocky hills under square clouds", 2, rgb(0x5FAE3C), 0,
       colours({2, {rgb(0x1F4A1C), rgb(0x24402C), rgb(0x2F5A24)}}, {},
               {0xE8ECF4, 0xD6DCEA, 0xC2CADC, 0x1A2A3C, 0x2A1D14, 0x1A2448, 0x223058, 0x2C3A66, 0x2C3A66, 0x384878,
                0x46568A, 0x121A36, 0xF1F6FF, 0x060B1E, 0x0A1230, 0x0F1A40, 0x16244F, 0x1F3060, 0x2C4070},
               {0x070C1C, 0x050916, 0x101A2E, 0.88f, 0x18243C, 0.92f, 0xB8E08A, 0.12f, 0.1f, 0xF1F6EA, 0xD3DCC8,
                0xA8B4A0, 0x5FAE3C, 0x9FDC6E, 0x0C1A06, 0x9FDC6E, 0xFFD27A, 0xFF9A8A})},
      {"taiga", "Taiga", "Snow on the spruce woods", 2, rgb(0x2B7690), 0,
       colours({3, {rgb(0x9FB0C0), rgb(0xD6E1EA), rgb(0x000000)}}, {6, {rgb(0xF4F8FB), rgb(0x0C1218), rgb(0x000000)}},
               {0xE6EDF3, 0xD2DCE5, 0xBCC8D4, 0x23313F, 0x0C1218, 0x1C2836, 0x243244, 0x2E3E52, 0x3A4C62, 0x46596F,
                0x54687E, 0x151E29, 0xEEF4FF, 0x111923, 0x17212D, 0x1E2A38, 0x273647, 0x334559, 0x46596E},
               {0x101820, 0x0D141B, 0x18222D, 0.84f, 0x223040, 0.9f, 0xC4D8E8, 0.12f, 0.1f, 0xEEF4F8, 0xC6D3DE,
                0x97A9B9, 0x2B7690, 0x8CCDE2, 0xFFFFFF, 0x6FD3A0, 0xF0B860, 0xFF8F86})},
      {"first_light", "Old School", "The launcher's first sky", 2, std::nullopt, 246,
       colours({}, {},
               {0xFFE28C, 0xFFBF66, 0xFF944F, 0x3A1F5E, 0x150F2E, 0x3B2869, 0x6E3A7E, 0xC96A86, 0x5A3F8A, 0x9C5A92,
                0xF7A98A, 0x2A1A4C, 0xF4F2FF, 0x0B1030, 0x18225A, 0x232C66, 0x6F6AB4, 0xE2A0B0, 0xFFD6A0},
               {0x0E0B26, 0x0A0820, 0x15112E, 0.84f, 0x231C4A, 0.9f, 0xB9ACFF, 0.12f, 0.1f, 0xF4F2FF, 0xCFC9EA,
                0xA59FC6, 0x7656FA, 0xA08CFF, 0xFFFFFF, 0x5FD39A, 0xF5B45A, 0xFF8A78})},
      {"nord", "Nord", "Polar night and frost", 3, rgb(0x88C0D0), 0,
       colours({}, {},
               {0x8FBCBB, 0x88C0D0, 0x5E81AC, 0x3B4252, 0x272C36, 0x3B4252, 0x434C5E, 0x4C566A, 0x4C566A, 0x5E6A7D,
                0x81A1C1, 0x272C36, 0xECEFF4, 0x2E3440, 0x2E3440, 0x313845, 0x353D4B, 0x3B4252, 0x434C5E},
               {0x2E3440, 0x292E39, 0x3B4252, 0.88f, 0x434C5E, 0.92f, 0xD8DEE9, 0.1f, 0.1f, 0xECEFF4, 0xD8DEE9,
                0xB6BFCA, 0x88C0D0, 0x9FD3D3, 0x2E3440, 0xAFC99A, 0xEBCB8B, 0xEEB3B8})},
  };
  return themes;
}

}  // namespace

const NamedTheme* named_theme(std::string_view name) {
  for (const auto& t : catalogue())
    if (t.name == name) return &t;
  return nullptr;
}

std::span<const NamedTheme> named_themes() { return catalogue(); }

}  // namespace corvane::themes

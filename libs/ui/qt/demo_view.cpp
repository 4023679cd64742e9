#include "demo_view.hpp"

#include <corvane/ui/window.hpp>

namespace corvane::ui::qt {

Element demo_view(Window&) {
  auto card = [](std::string id, std::string title, Fill fill) {
    return div()
        .id(std::move(id))
        .flex_col()
        .gap(px(8))
        .p(px(16))
        .w(px(220))
        .rounded(16)
        .border(1)
        .border_color(white().opacity(0.18f))
        .bg(std::move(fill))
        .shadow({{black().opacity(0.35f), {0, 10}, 24, -4, false}})
        .child(text(std::move(title)).font_weight(600).text_size(px(16)))
        .child(text("Geist, 13 px").text_size(px(13)).text_color(white().opacity(0.7f)));
  };
  return div()
      .id("demo")
      .size_full()
      .flex_col()
      .gap(px(24))
      .p(px(32))
      .bg(linear_gradient(135, {rgb(0x1B1433), 0}, {rgb(0x3A2A6B), 1}))
      .text_color(white())
      .child(text("Corvane Launcher")
                 .id("demo-title")
                 .font_family("Bricolage Grotesque Display")
                 .font_weight(700)
                 .text_size(px(56))
                 .line_height(px(56)))
      .child(div()
                 .id("demo-cards")
                 .flex_row()
                 .flex_wrap()
                 .gap(px(16))
                 .child(card("demo-solid", "Solid panel", rgb(0x2A2150)))
                 .child(card("demo-gradient", "Gradient", linear_gradient(135, {rgb(0x6B4BFF), 0}, {rgb(0xFF6B9A), 1})))
                 .child(card("demo-glass", "Frosted", white().opacity(0.08f))))
      .child(div()
                 .flex_col()
                 .gap(px(6))
                 .font_family("Geist")
                 .text_size(px(14))
                 .child("Every frame the window builds this tree again from its state.")
                 .child(text("مرحبا بك في المشغل").id("demo-arabic"))
                 .child(text("नमस्ते, लॉन्चर में आपका स्वागत है").id("demo-devanagari"))
                 .child(text("Geist Mono: corvane-launcher --version")
                            .font_family("Geist Mono")
                            .text_color(white().opacity(0.75f))));
}

}  // namespace corvane::ui::qt

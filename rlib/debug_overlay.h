// The developer overlay of a mode: an input node and a drawing node that the
// mode host adds to its trees, and the text lines the mode registers for it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "foundation/values/shared_string.h"
#include "rlib/families.h"

class D3DFont;

namespace ronsel {

class debug_t {
public:
    static constexpr int32_t kDrawPriority = 0x7FFFFFEF;
    static constexpr int32_t kInputPriority = int32_t(0x80000001u);

    using producer_t = std::function<void(basic_string_t<char>& line)>;

    // Both node parts of the overlay, in one object.
    class inner_t : public virtual inputter::node_t, public virtual drawer::node_t {
    public:
        inner_t(int32_t draw_priority, int32_t input_priority);
        bool input(inputter::state_t& state) override;
        void draw(drawer::draw_context_t& context) override;

        struct command_t {
            std::function<void()> action;
            int32_t phase = 1;  // the draw runs the visible commands of phase 1
            bool visible = true;
        };
        struct panel_vertex_t {
            float x, y, z, rhw;
            uint32_t color;
        };

        bool enabled = false;
        int32_t panel_height = 0;
        std::map<char, command_t> commands;
        struct text_entry_t {
            std::weak_ptr<int> token;
            producer_t producer;
            basic_string_t<char> text;
        };
        std::vector<text_entry_t> texts;
        std::vector<const char*> lines;
        std::shared_ptr<D3DFont> font;
        panel_vertex_t panel[4];
        std::string word;  // the unlock word, read when the overlay is made

        // Runs the producers and draws their lines over a dark panel at the
        // bottom of the game viewport.
        void draw_text_panel();
        // The lines of the live producers (expired ones are dropped).
        void collect_lines();
    };

    debug_t(int32_t draw_priority, int32_t input_priority);

    // A line producer that lives while the caller keeps the token.
    std::shared_ptr<int> add_text(producer_t producer);
    bool is_enabled() const noexcept { return inner_->enabled; }
    inputter::node_t* input_node() noexcept { return inner_.get(); }
    drawer::node_t* drawer_node() noexcept { return inner_.get(); }

    inner_t& inner() noexcept { return *inner_; }

    // The word typed with the Applications key held that toggles the overlay:
    // the "DebugOverlayWord" setting, "plonkfist" when not stored; a stored
    // empty word switches the overlay off for good.
    static std::string unlock_word();

private:
    std::unique_ptr<inner_t> inner_;
};

}  // namespace ronsel

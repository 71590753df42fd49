#include "battle/system/weak_list.h"

namespace ronsel::battle {

std::shared_ptr<destruct_callback_t> destruct_callback_t::make(std::weak_ptr<void> owner, std::function<void()> fn,
                                                                std::shared_ptr<void> payload) {
    std::shared_ptr<destruct_callback_t> token(
        new destruct_callback_t(std::move(owner), std::move(fn), std::move(payload)));
    token->run_if_owned();
    return token;
}

destruct_callback_t::~destruct_callback_t() {
    payload_.reset();
    run_if_owned();
}

void destruct_callback_t::run_if_owned() {
    if (!fn_) return;
    // The owner is held for the call, so it cannot end inside its own callback.
    if (std::shared_ptr<void> owner = owner_.lock()) fn_();
}

}  // namespace ronsel::battle

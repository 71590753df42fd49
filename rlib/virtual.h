// An empty polymorphic base: a shared reference to one carries a value of
// any kind (the value attached to a menu choice, say).
#pragma once

namespace ronsel {

class virtual_t {
public:
    virtual ~virtual_t() = default;
};

}  // namespace ronsel

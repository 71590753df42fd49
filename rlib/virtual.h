// An empty polymorphic base: a shared reference to it carries a value whose
// type only its maker knows (a passive request, the value of a menu choice).
#pragma once

namespace ronsel {

class virtual_t {
public:
    virtual ~virtual_t() = default;
};

}  // namespace ronsel

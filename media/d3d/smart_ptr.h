// Deleters of shared pointers to objects that count their own references
// (textures, fonts, models, sprites) and to static records.
#pragma once

namespace smart_ptr {

// Calls the object's Release instead of deleting it.
struct releaser_t {
    template <class T>
    void operator()(T* object) const {
        if (object) object->Release();
    }
};

// Does nothing: for shared pointers to records that live for the whole run.
struct no_deleter_t {
    template <class T>
    void operator()(T*) const {}
};

}  // namespace smart_ptr

// Keeps the modules of the GL driver loaded under AddressSanitizer (see
// platform/win32/real/sdl_window.h).
#include "platform/win32/real/sdl_window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace win::backend::sdl {

void KeepGraphicsDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    // The names are gathered first: the loader's lists are locked while
    // dl_iterate_phdr walks them, and dlopen must not run inside the walk.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD only marks a module that is already loaded; each handle is
    // kept on purpose, so the module is never unloaded.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace win::backend::sdl

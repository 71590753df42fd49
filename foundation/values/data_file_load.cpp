// The by-name loaders: data files through the data path key and load_file.
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/values/data_file.h"
#include "foundation/values/fld_table.h"

namespace ronsel {

namespace {
constexpr int kDataPathKey = 10;  // the data folder, default extension ".dat"
}

bool data_file_exists(const char* name) {
    const resource_path_t path = resource_path_t::from_key(kDataPathKey, name);
    return !path.empty() && locate_file(path);
}

loaded_tree_t load_value_tree(const load_request_t& request) {
    // The file is looked for before load_file is called, so an optional file that is absent never
    // reaches the loader. Without a without_it text the load is tried anyway, and
    // decode_value_tree settles the outcome.
    if (!request.required && request.without_it && !data_file_exists(request.name)) {
        log_information_once("data", std::string("the game has no table \"") + request.name + "\" (it is optional); " +
                                         request.without_it);
        return {};
    }
    win::DWORD size = 0;
    void* buffer = load_file(resource_path_t::from_key(kDataPathKey, request.name), &size);
    // A null buffer counts as size 0, which decode_value_tree turns into a throw for a required
    // file and an empty tree otherwise.
    return decode_value_tree(request, buffer, buffer ? size : 0, &release_file_buffer);
}

fld_table_t load_fld_table(const char* name, bool check, size_t record_size) {
    win::DWORD size = 0;
    void* buffer = load_file(resource_path_t::from_key(kDataPathKey, name), &size);
    fld_table_t table;
    // The table takes the buffer over here. A null buffer leaves the table empty, without running
    // the header check.
    table.attach(buffer, buffer ? size : 0, &release_file_buffer, name, check, record_size);
    return table;
}

}  // namespace ronsel

// layer_check RULES ROOT: refuses includes that break the module layering.
//
// RULES is written by the build (cmake/Modules.cmake): one line per module,
//   module NAME LAYER PATH... : DEP...
// where LAYER is the module's rank (lowest first), PATH the folders or files
// of the source tree that belong to it, and DEP the modules it declares.
// Files of ROOT outside every module (tests, tools, bench, fuzz) stand above
// all modules.
//
// Refused, each with one line on standard error:
//   - a declared dependency on a module of a higher layer, or a cycle of
//     declared dependencies;
//   - an include from a module file of another module's file when that module
//     is not among the declared dependencies (directly or through them), or of
//     a file outside every module;
//   - a loop of includes between files;
//   - when ROOT holds cmake/Modules.cmake: a line "#   module NAME: DEP..."
//     of its comment whose dependencies differ from the rules, and a module
//     above the shell (layer 5 and up) that has no such line, so that the
//     comment says what the build declares.
// Exit 0 when nothing is refused, 1 when something is, 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct module_t {
    std::string name;
    int layer = 0;
    std::vector<std::string> paths;
    std::vector<std::string> deps;
    std::set<std::string> reach;  // every module its declared dependencies reach
};

struct checker_t {
    std::map<std::string, module_t> modules;
    std::string root;
    int refused = 0;

    void refuse(const std::string& text) {
        std::fprintf(stderr, "layer_check: %s\n", text.c_str());
        ++refused;
    }

    bool read_rules(const std::string& path) {
        std::ifstream in(path);
        if (!in) return false;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string kind;
            if (!(words >> kind) || kind != "module") continue;
            module_t m;
            words >> m.name >> m.layer;
            std::string w;
            bool after_colon = false;
            while (words >> w) {
                if (w == ":") {
                    after_colon = true;
                } else if (after_colon) {
                    m.deps.push_back(w);
                } else {
                    m.paths.push_back(w);
                }
            }
            modules[m.name] = m;
        }
        return !modules.empty();
    }

    // The module a root-relative path belongs to: the longest matching path.
    const module_t* owner(const std::string& file) const {
        const module_t* best = nullptr;
        size_t best_len = 0;
        for (const auto& [name, m] : modules)
            for (const std::string& p : m.paths) {
                bool match = file == p || (file.size() > p.size() && file.compare(0, p.size(), p) == 0 &&
                                           file[p.size()] == '/');
                if (match && p.size() > best_len) {
                    best = &m;
                    best_len = p.size();
                }
            }
        return best;
    }

    void check_declarations() {
        for (auto& [name, m] : modules)
            for (const std::string& d : m.deps) {
                auto it = modules.find(d);
                if (it == modules.end()) continue;  // an outside library
                if (it->second.layer > m.layer)
                    refuse("module " + name + " declares " + d + ", which lies in a higher layer");
            }
        // Reach, and cycles of declared dependencies.
        for (auto& [name, m] : modules) {
            std::vector<std::string> todo(m.deps.begin(), m.deps.end());
            while (!todo.empty()) {
                std::string d = todo.back();
                todo.pop_back();
                auto it = modules.find(d);
                if (it == modules.end() || !m.reach.insert(d).second) continue;
                todo.insert(todo.end(), it->second.deps.begin(), it->second.deps.end());
            }
            if (m.reach.count(name)) refuse("module " + name + " depends on itself through its dependencies");
        }
    }

    // Quoted includes of a file, as written.
    static std::vector<std::string> includes_of(const fs::path& file) {
        std::vector<std::string> out;
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            size_t i = line.find_first_not_of(" \t");
            if (i == std::string::npos || line[i] != '#') continue;
            i = line.find_first_not_of(" \t", i + 1);
            if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
            size_t open = line.find('"', i + 7);
            if (open == std::string::npos) continue;
            size_t close = line.find('"', open + 1);
            if (close == std::string::npos) continue;
            out.push_back(line.substr(open + 1, close - open - 1));
        }
        return out;
    }

    // Root-relative path of an include, or empty when it is not a file of the tree.
    std::string resolve(const std::string& from, const std::string& inc) const {
        fs::path beside = fs::path(from).parent_path() / inc;
        if (fs::is_regular_file(fs::path(root) / beside)) return beside.lexically_normal().generic_string();
        if (fs::is_regular_file(fs::path(root) / inc)) return fs::path(inc).lexically_normal().generic_string();
        return {};
    }

    // The "#   module NAME: DEP..." lines of the layer comment against the rules.
    void check_layer_comment() {
        std::ifstream in(fs::path(root) / "cmake" / "Modules.cmake");
        if (!in) return;
        std::set<std::string> described;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] != '#') continue;
            std::istringstream words(line.substr(1));
            std::string kind, name;
            if (!(words >> kind) || kind != "module" || !(words >> name) || name.empty() || name.back() != ':')
                continue;
            name.pop_back();
            std::set<std::string> deps;
            for (std::string d; words >> d;) deps.insert(d);
            described.insert(name);
            auto it = modules.find(name);
            if (it == modules.end()) {
                refuse("cmake/Modules.cmake describes module " + name + ", which the rules do not hold");
                continue;
            }
            std::set<std::string> declared;
            for (const std::string& d : it->second.deps)
                if (modules.count(d)) declared.insert(d);
            if (deps != declared) {
                std::string text;
                for (const std::string& d : declared) text += " " + d;
                refuse("cmake/Modules.cmake describes module " + name + " otherwise than the rules:" + text);
            }
        }
        for (const auto& [name, m] : modules)
            if (m.layer >= 5 && !described.count(name))
                refuse("cmake/Modules.cmake does not describe module " + name);
    }

    int run() {
        check_declarations();
        check_layer_comment();
        std::map<std::string, std::vector<std::string>> graph;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            std::string rel = fs::relative(p, root).generic_string();
            if (it->is_directory()) {
                std::string base = p.filename().string();
                if (base.empty() || base[0] == '.' || fs::exists(p / "CMakeCache.txt")) it.disable_recursion_pending();
                continue;
            }
            std::string ext = p.extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".c") continue;
            std::vector<std::string>& edges = graph[rel];
            const module_t* from = owner(rel);
            for (const std::string& inc : includes_of(p)) {
                std::string target = resolve(rel, inc);
                if (target.empty()) continue;  // an outside library's header
                edges.push_back(target);
                if (!from) continue;  // programs and tests may include every module
                const module_t* to = owner(target);
                if (to == from) continue;
                if (!to) {
                    refuse(rel + " includes \"" + inc + "\", which belongs to no module (" + from->name +
                           " may use only modules)");
                } else if (!from->reach.count(to->name)) {
                    refuse(rel + " includes \"" + inc + "\" of module " + to->name + ", which " +
                           (to->layer > from->layer ? "lies above " + from->name : from->name + " does not declare"));
                }
            }
        }
        find_loops(graph);
        return refused ? 1 : 0;
    }

    void find_loops(const std::map<std::string, std::vector<std::string>>& graph) {
        std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
        std::vector<std::string> path;
        std::function<void(const std::string&)> visit = [&](const std::string& f) {
            state[f] = 1;
            path.push_back(f);
            auto it = graph.find(f);
            if (it != graph.end())
                for (const std::string& g : it->second) {
                    if (state[g] == 1) {
                        std::string loop;
                        auto start = std::find(path.begin(), path.end(), g);
                        for (auto p = start; p != path.end(); ++p) loop += *p + " -> ";
                        refuse("include loop: " + loop + g);
                    } else if (state[g] == 0) {
                        visit(g);
                    }
                }
            path.pop_back();
            state[f] = 2;
        };
        for (const auto& [f, edges] : graph)
            if (state[f] == 0) visit(f);
    }
};

void usage(std::FILE* out) {
    std::fputs(
        "usage: layer_check RULES ROOT\n"
        "Checks the includes of the source tree ROOT against the module rules RULES\n"
        "(written by the build as module_rules.txt). Exit 0 when they hold, 1 when\n"
        "an include or a declared dependency breaks them (one line each on stderr).\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("layer_check %d.%d.%d\n", ORVEN4_VERSION_MAJOR, ORVEN4_VERSION_MINOR, ORVEN4_VERSION_PATCH);
        return 0;
    }
    if (argc != 3) {
        usage(stderr);
        return 2;
    }
    checker_t c;
    c.root = argv[2];
    if (!c.read_rules(argv[1])) {
        std::fprintf(stderr, "layer_check: cannot read the rules \"%s\"\n", argv[1]);
        return 2;
    }
    if (!fs::is_directory(c.root)) {
        std::fprintf(stderr, "layer_check: \"%s\" is not a folder\n", argv[2]);
        return 2;
    }
    return c.run();
}

/*
 * Appends Lua to the start script of a scratch copy of the built sample, so that chosen labels run
 * a test's steps and the others still reach the script's own functions.
 */
#include "tests/app/sample_road_start.h"

namespace sampleroad {

void CopySampleStartingAt(const testsupport::ScratchDir& scratch, const std::string& steps,
                          const std::vector<std::string>& labels) {
    // The copy comes first, since the script read and rewritten below is the one in the scratch
    // directory.
    testsupport::CopyBuiltSample(scratch, ORVEN4_BINARY_DIR);
    std::string road_labels;
    for (const std::string& label : labels) road_labels += " ['" + label + "'] = true,";
    // The locals keep the script's earlier functions before the globals are redefined; without
    // them title_loop's call would recurse. Steps that end without a return fall through to
    // title_loop, even for a listed label.
    scratch.Write("game/script/start.scb", scratch.Read("game/script/start.scb") +
                                               "\nlocal title_loop, title_exist = _start_loop_, _start_exist_\n"
                                               "local road_labels = {" + road_labels + " }\n"
                                               "function _start_loop_(label)\n"
                                               "  if road_labels[label] then\n" +
                                               steps +
                                               "\n  end\n"
                                               "  return title_loop(label)\n"
                                               "end\n"
                                               "function _start_exist_(label)\n"
                                               "  return road_labels[label] == true or title_exist(label)\n"
                                               "end\n");
}

}  // namespace sampleroad

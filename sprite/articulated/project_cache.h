// The part-animation project cache: one loaded project per path for all the
// players that hold it, completed for playing right after the load (lookup
// maps, part links, track order, cell maps and their textures). Projects and
// textures are held weakly: the last player to go frees them.
#pragma once
#include <memory>
#include <string>

#include "sprite/spritestudio/ss_model.h"

namespace articulated::shared {

// The project at a canonical path; empty (and one log line) when it cannot be
// loaded. `mip_levels` is the mip-level count of its cell-map textures while
// the "MipMap" setting is on (one level otherwise).
std::shared_ptr<SsProject> GetProject(const std::string& canonical_path, unsigned mip_levels);
// A relative name becomes the path of the articulated folder (".sspj", else
// ".bpj"); the result has "." and ".." resolved, letter case as given.
// Names that leave the program folder give "" (logged).
std::string CanonicalPath(const std::string& path);
// The canonical path, ASCII letters lower-cased, without the articulated
// folder or, failing that, the program folder in front.
std::string MakeCacheKey(const std::string& canonical_path);
// Drops the entries of projects and textures that no longer live.
void PurgeCache();

// Counts for tests and diagnostics.
size_t ProjectEntryCount();
size_t TextureEntryCount();

}  // namespace articulated::shared

// The image cache: recently used pictures kept already decoded, keyed by the
// folded path, so a repeated texture load skips the file read and the
// decoding. Bounded by a byte budget; the least recently used unpinned image
// goes first. An image a loader is still reading is pinned and never evicted.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/files/resource_path.h"
#include "platform/win32/types.h"

class ImageCache;

// What a read hands to the texture loader: the file's own bytes (read from
// disk or archive) or a cached decoded block, which stays pinned in the cache
// until this holder is released or destroyed.
class ImageBytes {
public:
    ImageBytes() = default;
    ImageBytes(ImageBytes&& other) noexcept;
    ImageBytes& operator=(ImageBytes&& other) noexcept;
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;
    ~ImageBytes() { Release(); }

    const void* data() const { return data_; }
    win::DWORD size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }
    // True when the bytes are a cache block (not the file's own bytes).
    bool from_cache() const { return entry_ != nullptr; }
    // Frees the file bytes, or unpins the cache block.
    void Release();

private:
    friend class ImageCache;
    void* raw_ = nullptr;  // load_file buffer
    std::shared_ptr<struct ImageCacheEntry> entry_;
    const void* data_ = nullptr;
    win::DWORD size_ = 0;
};

struct ImageCacheEntry {
    std::string key;
    std::vector<uint8_t> block;
    double last_use = 0;
    int pins = 0;         // holders still reading the block
    bool cached = false;  // in the cache's map (not yet evicted or cleared)
    // Place in the eviction order; only unpinned cached entries are there.
    std::list<ImageCacheEntry*>::iterator lru_pos;
    bool in_lru = false;
};

class ImageCache {
public:
    // The one process-wide cache (budget computed on first use).
    static ImageCache& Instance();

    // With use_cache false the file is read whole through load_file; with it,
    // Lookup.
    ImageBytes Read(const resource_path_t& path, bool use_cache);
    // A hit refreshes the entry's last use and pins it. A miss reads the file,
    // decodes it and caches the decoded block (evicting unpinned entries to
    // stay in the budget); a file that cannot be decoded comes back as its own
    // bytes and is not cached. No data when the file cannot be read.
    // The file is read and decoded outside the cache's lock: other pictures
    // load meanwhile, and threads wanting the same picture wait for the one
    // decode in flight.
    ImageBytes Lookup(const resource_path_t& path);
    // Drops every entry; blocks still held by loaders stay valid until released.
    void Clear();

    // min(max(physical / 8, 128 MiB), cap) with cap 512 MiB for an address
    // space of at least 2.5 GiB, else 256 MiB.
    static int32_t ComputeBudget(uint64_t total_physical, uint64_t total_virtual);
    static int32_t ComputeBudget();

    int32_t used_bytes() const;
    int32_t budget() const;
    void set_budget(int32_t bytes);
    size_t entry_count() const;
    bool Contains(const char* path) const;
    // Pins of the entry of `path` (tests); -1 when it is not cached.
    int PinCount(const char* path) const;

    // While noting, the path of each picture a lookup decodes (a miss) is
    // kept, in order and each once, except lookups of threads that decode
    // ahead (SetDecodingAheadOnThisThread). TakeNoted stops noting and hands
    // them over.
    void StartNoting();
    std::vector<std::string> TakeNoted();
    static void SetDecodingAheadOnThisThread(bool ahead);

private:
    ImageCache();
    void Unpin(const std::shared_ptr<ImageCacheEntry>& entry);
    void EvictFor(int64_t incoming);
    // Takes an unpinned entry into the eviction order by its last use.
    void LinkLru(ImageCacheEntry* entry);
    void UnlinkLru(ImageCacheEntry* entry);
    ImageBytes Pin(const std::shared_ptr<ImageCacheEntry>& entry);
    friend class ImageBytes;

    mutable std::mutex lock_;
    std::condition_variable decoded_;  // a decode in flight has ended
    std::unordered_set<std::string> decoding_;  // keys with a decode in flight
    uint64_t generation_ = 0;  // counts Clear calls: a decode begun before one is not kept
    int32_t used_ = 0;
    int32_t budget_ = 0;
    // Unpinned entries, least recently used first: eviction takes the front.
    std::list<ImageCacheEntry*> lru_;
    std::unordered_map<std::string, std::shared_ptr<ImageCacheEntry>> map_;
    bool noting_ = false;
    std::vector<std::string> noted_;
    std::unordered_set<std::string> noted_keys_;
};

void ClearImageCache();

// Saves the process-wide bypass flag and sets it; the destructor restores it.
// While the flag is set, texture loads read their files directly.
class ImageCacheBypass {
public:
    explicit ImageCacheBypass(bool flag);
    ~ImageCacheBypass();
    ImageCacheBypass(const ImageCacheBypass&) = delete;
    ImageCacheBypass& operator=(const ImageCacheBypass&) = delete;

private:
    bool saved_;
};
bool ImageCacheBypassed();

// The image cache; see image_cache.h.
#include "media/d3d/image_cache.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "foundation/files/file_io.h"
#include "foundation/system/checksums.h"
#include "foundation/system/clock.h"
#include "media/d3d/d3d_application.h"
#include "platform/d3dx/dx_decode.h"
#include "platform/win32/text.h"

namespace {

// One flag for the whole process, so a bypass on one thread is seen by the others too.
std::atomic<bool> g_bypass{false};

// Has to agree with the folded path that Lookup uses as key, or Contains and PinCount would miss
// existing entries.
std::string CacheKey(const char* path) { return win::text::LowerCase(path ? path : ""); }

}  // namespace

// ---- ImageBytes

ImageBytes::ImageBytes(ImageBytes&& other) noexcept
    : raw_(other.raw_), entry_(std::move(other.entry_)), data_(other.data_), size_(other.size_) {
    // The buffer and the pin have one owner; the emptied source then has nothing left to release.
    other.raw_ = nullptr;
    other.data_ = nullptr;
    other.size_ = 0;
}

ImageBytes& ImageBytes::operator=(ImageBytes&& other) noexcept {
    if (this != &other) {
        // Gives back the current buffer or pin first. Without the self-assignment test this would
        // destroy the very bytes being assigned.
        Release();
        raw_ = other.raw_;
        entry_ = std::move(other.entry_);
        data_ = other.data_;
        size_ = other.size_;
        other.raw_ = nullptr;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void ImageBytes::Release() {
    if (raw_) release_file_buffer(raw_);
    raw_ = nullptr;
    if (entry_) ImageCache::Instance().Unpin(entry_);
    entry_.reset();
    data_ = nullptr;
    size_ = 0;
}

// ---- ImageCache

ImageCache::ImageCache() : budget_(ComputeBudget()) {
    map_.reserve(8);
    // The device tear-down empties the cache after the resources are gone.
    D3D_AddTeardownHook(nullptr, ClearImageCache);
}

ImageCache& ImageCache::Instance() {
    static ImageCache* cache = new ImageCache();  // lives for the whole run
    return *cache;
}

// An eighth of physical memory, at least 128 MiB and at most 256 or 512 MiB. With the higher cap,
// 2 GiB gives 256 MiB, while 512 MiB gives 64 and is raised to 128. The cap also keeps the result
// within int32_t.
int32_t ImageCache::ComputeBudget(uint64_t total_physical, uint64_t total_virtual) {
    const uint64_t cap = total_virtual >= 0xA0000000ull ? (512ull << 20) : (256ull << 20);
    uint64_t budget = std::max<uint64_t>(total_physical / 8, 0x8000000ull);
    return int32_t(std::min(budget, cap));
}

int32_t ImageCache::ComputeBudget() {
    // A 64-bit process: the address space is never the limit.
    return ComputeBudget(get_total_physical_memory(), uint64_t(1) << 47);
}

ImageBytes ImageCache::Read(const resource_path_t& path, bool use_cache) {
    if (use_cache) return Lookup(path);
    ImageBytes out;
    win::DWORD size = 0;
    out.raw_ = load_file(path, &size);
    if (out.raw_) {
        out.data_ = out.raw_;
        out.size_ = size;
    }
    return out;
}

// The caller holds lock_. The first pin takes the entry off the LRU list, and since EvictFor picks
// victims only from that list, pinned bytes stay put.
ImageBytes ImageCache::Pin(const std::shared_ptr<ImageCacheEntry>& entry) {
    ImageBytes out;
    entry->last_use = get_time_seconds();
    if (entry->pins++ == 0) UnlinkLru(entry.get());
    out.entry_ = entry;
    out.data_ = entry->block.data();
    out.size_ = win::DWORD(entry->block.size());
    return out;
}

namespace {
// Marks a thread whose own misses must not be noted.
thread_local bool t_decoding_ahead = false;
}

void ImageCache::SetDecodingAheadOnThisThread(bool ahead) { t_decoding_ahead = ahead; }

void ImageCache::StartNoting() {
    std::lock_guard<std::mutex> g(lock_);
    noting_ = true;
}

std::vector<std::string> ImageCache::TakeNoted() {
    std::lock_guard<std::mutex> g(lock_);
    noting_ = false;
    noted_keys_.clear();
    return std::exchange(noted_, {});
}

// A hit is pinned and returned. On a miss the first thread to insert the key decodes, while others
// wait and then look again; if nothing was cached, one of them takes the next turn.
ImageBytes ImageCache::Lookup(const resource_path_t& path) {
    const std::string& key = path.folded();
    uint64_t generation = 0;
    {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            auto hit = map_.find(key);
            if (hit != map_.end()) return Pin(hit->second);
            if (path.empty()) return ImageBytes();
            if (decoding_.insert(key).second) break;  // this thread decodes it
            decoded_.wait(lock);
        }
        // Clear() raises the generation. If it does so during the decoding, the result still goes
        // to the caller but not into the emptied cache.
        generation = generation_;
        if (noting_ && !t_decoding_ahead && noted_keys_.insert(key).second) noted_.push_back(path.str());
    }
    // Read and decode without the lock; the key stays marked until the end.
    struct Done {
        ImageCache& cache;
        const std::string& key;
        // Runs on every way out, failures included, as waiters would otherwise sleep on this key
        // for good.
        ~Done() {
            {
                std::lock_guard<std::mutex> g(cache.lock_);
                cache.decoding_.erase(key);
            }
            cache.decoded_.notify_all();
        }
    };
    Done done{*this, key};
    ImageBytes out;
    win::DWORD size = 0;
    void* raw = load_file(path, &size);
    if (!raw) return out;
    auto entry = std::make_shared<ImageCacheEntry>();
    if (!win::DXDecodeImage(raw, size, &entry->block) || entry->block.size() > 0x7FFFFFFFu) {
        // Not decodable here: the loader gets the file's own bytes, uncached.
        out.raw_ = raw;
        out.data_ = raw;
        out.size_ = size;
        return out;
    }
    release_file_buffer(raw);
    // Declared after done and so destroyed before it: the mutex is free again when Done's
    // destructor locks it.
    std::lock_guard<std::mutex> lock(lock_);
    entry->key = key;
    if (generation == generation_) {
        const int64_t incoming = int64_t(entry->block.size());
        // Room is made before the entry goes in, so it cannot be its own victim. An image larger
        // than the whole budget is still added.
        EvictFor(incoming);
        entry->cached = true;
        map_[key] = entry;
        used_ = int32_t(std::min<int64_t>(int64_t(used_) + incoming, 0x7FFFFFFF));
    }
    return Pin(entry);
}

// Sorted by last use, not by time of release: an entry pinned at 5 but released after one pinned
// at 7 still goes in front of it.
void ImageCache::LinkLru(ImageCacheEntry* entry) {
    // Usually the most recent: found at the back at once.
    auto pos = lru_.end();
    while (pos != lru_.begin() && (*std::prev(pos))->last_use > entry->last_use) --pos;
    entry->lru_pos = lru_.insert(pos, entry);
    entry->in_lru = true;
}

void ImageCache::UnlinkLru(ImageCacheEntry* entry) {
    if (!entry->in_lru) return;
    lru_.erase(entry->lru_pos);
    entry->in_lru = false;
}

void ImageCache::EvictFor(int64_t incoming) {
    // With a budget of 100, 90 used and 30 coming in, evicting a 25 leaves 65, and 95 fits.
    while (int64_t(budget_) < int64_t(used_) + incoming) {
        if (map_.empty()) {
            used_ = 0;
            return;
        }
        if (lru_.empty()) return;  // everything left is being read
        ImageCacheEntry* victim = lru_.front();
        UnlinkLru(victim);
        victim->cached = false;
        used_ -= int32_t(victim->block.size());
        map_.erase(victim->key);  // frees the entry: nobody holds it
    }
}

void ImageCache::Unpin(const std::shared_ptr<ImageCacheEntry>& entry) {
    std::lock_guard<std::mutex> lock(lock_);
    // An entry dropped from the map while pinned is not linked again; it lives until its last
    // holder lets go.
    if (entry->pins > 0 && --entry->pins == 0 && entry->cached) LinkLru(entry.get());
}

void ImageCache::Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& [key, entry] : map_) {
        // Entries still being read survive through their holders; the cleared flag keeps Unpin
        // from putting them back on the list.
        entry->cached = false;
        UnlinkLru(entry.get());
    }
    lru_.clear();
    map_.clear();
    map_.rehash(8);
    used_ = 0;
    ++generation_;
}

int32_t ImageCache::used_bytes() const {
    std::lock_guard<std::mutex> lock(lock_);
    return used_;
}

int32_t ImageCache::budget() const {
    std::lock_guard<std::mutex> lock(lock_);
    return budget_;
}

void ImageCache::set_budget(int32_t bytes) {
    // Evicts nothing itself; a lower budget takes effect when the next image is added.
    std::lock_guard<std::mutex> lock(lock_);
    budget_ = bytes;
}

size_t ImageCache::entry_count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return map_.size();
}

bool ImageCache::Contains(const char* path) const { return PinCount(path) >= 0; }

// Gives -1 for a path not in the cache and 0 for one that is cached but unpinned.
int ImageCache::PinCount(const char* path) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = map_.find(CacheKey(path));
    return it == map_.end() ? -1 : it->second->pins;
}

void ClearImageCache() { ImageCache::Instance().Clear(); }

// ---- bypass

ImageCacheBypass::ImageCacheBypass(bool flag) : saved_(g_bypass.exchange(flag)) {}
// Puts back the value found at construction, so nested bypasses have to end in reverse order.
ImageCacheBypass::~ImageCacheBypass() { g_bypass.store(saved_); }
bool ImageCacheBypassed() { return g_bypass.load(); }

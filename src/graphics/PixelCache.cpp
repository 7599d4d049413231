#include "PixelCache.h"

#include "Limits.h"

PixelCache::PixelCache() : budget_(Limits::kFullPixelCacheBytes) {}

PixelCache& PixelCache::Instance() {
    // Never destroyed: pictures held by other statics or by threads still running at exit leave
    // the cache in their destructors after every function-local static would be gone.
    static PixelCache* cache = new PixelCache();
    return *cache;
}

bool PixelCache::Find(const TGraphic* key, QImage& out) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    order_.splice(order_.begin(), order_, it->second);
    out = it->second->image;
    return true;
}

void PixelCache::Put(const TGraphic* key, const QImage& image) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it != index_.end()) {
        bytes_ -= static_cast<uint64_t>(it->second->image.sizeInBytes());
        order_.erase(it->second);
        index_.erase(it);
    }
    order_.push_front({key, image});
    index_[key] = order_.begin();
    bytes_ += static_cast<uint64_t>(image.sizeInBytes());
    Trim();
}

void PixelCache::Remove(const TGraphic* key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return;
    bytes_ -= static_cast<uint64_t>(it->second->image.sizeInBytes());
    order_.erase(it->second);
    index_.erase(it);
}

void PixelCache::Clear() {
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
    bytes_ = 0;
}

uint64_t PixelCache::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void PixelCache::SetBudget(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    budget_ = bytes;
    Trim();
}

void PixelCache::Trim() {
    // The newest entry always stays, even when it alone is over the budget.
    while (bytes_ > budget_ && order_.size() > 1) {
        Entry& last = order_.back();
        bytes_ -= static_cast<uint64_t>(last.image.sizeInBytes());
        index_.erase(last.key);
        order_.pop_back();
    }
}

#pragma once

#include <QImage>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

class TGraphic;

// The small cache of full-size pixels shared by every picture. Least recently used entries are
// dropped once the total passes its budget.
class PixelCache {
public:
    static PixelCache& Instance();

    bool Find(const TGraphic* key, QImage& out);
    void Put(const TGraphic* key, const QImage& image);
    void Remove(const TGraphic* key);
    void Clear();
    uint64_t Bytes() const;
    void SetBudget(uint64_t bytes);

private:
    PixelCache();
    void Trim();

    struct Entry {
        const TGraphic* key;
        QImage image;
    };
    mutable std::mutex mutex_;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<const TGraphic*, std::list<Entry>::iterator> index_;
    uint64_t bytes_ = 0;
    uint64_t budget_;
};

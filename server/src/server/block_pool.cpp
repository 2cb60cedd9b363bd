#include "server/packet.h"

#include <cstddef>
#include <new>

namespace Tarn {

BlockPool& BlockPool::GetInstance()
{
    // Never destroyed: blocks may come back from ROS threads while the process ends.
    static BlockPool* instance = new BlockPool();
    return *instance;
}

uint8_t* BlockPool::Take(size_t size, size_t& capacity)
{
    if (size >= MIN_POOLED_SIZE) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The smallest kept block that fits and wastes at most a quarter of itself.
        size_t best = free_.size();
        for (size_t i = 0; i < free_.size(); ++i) {
            const size_t c = free_[i].capacity;
            if (c >= size && c - size <= c / 4 && (best == free_.size() || c < free_[best].capacity)) {
                best = i;
            }
        }
        if (best != free_.size()) {
            uint8_t* block = free_[best].block;
            capacity = free_[best].capacity;
            keptBytes_ -= capacity;
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
            return block;
        }
    }
    capacity = size;
    return new uint8_t[size == 0 ? 1 : size];
}

void BlockPool::Give(uint8_t* block, size_t capacity)
{
    if (block == nullptr) {
        return;
    }
    if (capacity >= MIN_POOLED_SIZE) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Room is made by dropping the oldest kept blocks: a stream whose size changed does not
        // keep the old size's blocks for ever.
        while (!free_.empty() && (free_.size() >= MAX_KEPT_BLOCKS || keptBytes_ + capacity > MAX_KEPT_BYTES)) {
            keptBytes_ -= free_.front().capacity;
            delete[] free_.front().block;
            free_.erase(free_.begin());
        }
        if (capacity <= MAX_KEPT_BYTES) {
            free_.push_back({block, capacity});
            keptBytes_ += capacity;
            return;
        }
    }
    delete[] block;
}

void BlockDeleter::operator()(uint8_t* block) const
{
    BlockPool::GetInstance().Give(block, capacity);
}

BlockPtr TakeBlock(size_t size)
{
    size_t capacity = 0;
    uint8_t* block = BlockPool::GetInstance().Take(size, capacity);
    return BlockPtr(block, BlockDeleter {capacity});
}

}  // namespace Tarn

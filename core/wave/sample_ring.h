// A ring of values (32-bit samples, or the 64-bit arrival times beside them)
// with an upper limit: below the limit it grows with
// the samples actually held (its storage at most doubles at a time, never past
// the limit); at the limit each push replaces the oldest sample. The limit can
// be lowered later, which drops the oldest samples beyond it and gives their
// storage back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tidewire::wave {

inline constexpr std::size_t kRingLimit = 1048576;

template <typename T>
class Ring {
public:
    // A limit below 1 is taken as 1.
    explicit Ring(std::size_t limit = kRingLimit) : limit_(limit > 0 ? limit : 1) {}

    std::size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    std::size_t limit() const { return limit_; }
    // Bytes of sample storage this ring holds (reserved, not only used).
    std::size_t storage_bytes() const { return data_.capacity() * sizeof(T); }

    // Appends `v`; answers true when the oldest sample was dropped for it.
    bool push(T v) {
        if (data_.size() < limit_) {
            grow_for(1);
            data_.push_back(v);
            return false;
        }
        data_[head_] = v;
        if (++head_ == data_.size()) head_ = 0;
        return true;
    }

    // How many samples the next claim can take in one contiguous piece (> 0).
    std::size_t room() const { return data_.size() < limit_ ? limit_ - data_.size() : data_.size() - head_; }

    // Appends `m` samples (1 <= m <= room()) that the caller writes at the
    // returned place, oldest first; `dropped` tells how many of the oldest
    // samples they replace.
    T* claim(std::size_t m, std::size_t& dropped) {
        const std::size_t size = data_.size();
        if (size < limit_) {
            grow_for(m);
            data_.resize(size + m);
            dropped = 0;
            return data_.data() + size;
        }
        T* at = data_.data() + head_;
        head_ += m;
        if (head_ == size) head_ = 0;
        dropped = m;
        return at;
    }

    // Changes the limit (below 1 is taken as 1). Samples beyond a lower limit
    // are dropped, oldest first; answers how many.
    std::size_t set_limit(std::size_t limit) {
        limit = std::max<std::size_t>(limit, 1);
        const std::size_t dropped = data_.size() > limit ? data_.size() - limit : 0;
        if (dropped > 0 || (head_ != 0 && limit != limit_)) {
            // Lay the kept samples out oldest first in storage of their own size.
            std::vector<T> kept;
            kept.reserve(data_.size() - dropped);
            for (std::size_t i = dropped; i < data_.size(); ++i) kept.push_back((*this)[i]);
            data_ = std::move(kept);
            head_ = 0;
        }
        limit_ = limit;
        return dropped;
    }

    // Sample `i`, counted from the oldest (0) held.
    T operator[](std::size_t i) const {
        std::size_t p = head_ + i;
        if (p >= data_.size()) p -= data_.size();
        return data_[p];
    }

    T newest() const { return (*this)[data_.size() - 1]; }

    // The held samples, oldest first, as at most two contiguous pieces.
    std::span<const T> first_piece() const { return std::span(data_).subspan(head_); }
    std::span<const T> second_piece() const { return std::span(data_).first(head_); }

    // All held samples in order, oldest first.
    std::vector<T> copy() const {
        std::vector<T> out;
        out.reserve(data_.size());
        auto a = first_piece(), b = second_piece();
        out.insert(out.end(), a.begin(), a.end());
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }

private:
    // Room for `m` more samples (size + m <= limit): the storage doubles, from
    // a small start, but never grows past the limit.
    void grow_for(std::size_t m) {
        const std::size_t need = data_.size() + m;
        if (data_.capacity() >= need) return;
        constexpr std::size_t kFirstStorage = 16;
        data_.reserve(std::min(limit_, std::max({need, 2 * data_.capacity(), kFirstStorage})));
    }

    std::size_t limit_;
    std::vector<T> data_;
    std::size_t head_ = 0;  // position of the oldest sample once the ring is full
};

// Raw samples of one channel, NaN marking a gap.
using SampleRing = Ring<float>;
// Arrival times of stored frames, monotonic clock nanoseconds.
using TimeRing = Ring<std::uint64_t>;

}  // namespace tidewire::wave

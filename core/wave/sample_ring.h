// A ring of 32-bit samples with a fixed upper limit: below the limit it grows
// like a vector; at the limit each push replaces the oldest sample.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tidewire::wave {

inline constexpr std::size_t kRingLimit = 1048576;

class SampleRing {
public:
    explicit SampleRing(std::size_t limit = kRingLimit) : limit_(limit) {}

    std::size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    std::size_t limit() const { return limit_; }

    // Appends `v`; answers true when the oldest sample was dropped for it.
    bool push(float v) {
        if (data_.size() < limit_) {
            data_.push_back(v);
            return false;
        }
        data_[head_] = v;
        if (++head_ == data_.size()) head_ = 0;
        return true;
    }

    // Sample `i`, counted from the oldest (0) held.
    float operator[](std::size_t i) const {
        std::size_t p = head_ + i;
        if (p >= data_.size()) p -= data_.size();
        return data_[p];
    }

    float newest() const { return (*this)[data_.size() - 1]; }

    // The held samples, oldest first, as at most two contiguous pieces.
    std::span<const float> first_piece() const { return std::span(data_).subspan(head_); }
    std::span<const float> second_piece() const { return std::span(data_).first(head_); }

    // All held samples in order, oldest first.
    std::vector<float> copy() const {
        std::vector<float> out;
        out.reserve(data_.size());
        auto a = first_piece(), b = second_piece();
        out.insert(out.end(), a.begin(), a.end());
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }

private:
    std::size_t limit_;
    std::vector<float> data_;
    std::size_t head_ = 0;  // position of the oldest sample once the ring is full
};

}  // namespace tidewire::wave

// A growable text buffer for hot writers that fill memory themselves: growing
// never zero-fills (std::string::resize would write every byte twice), and
// `clear` keeps the memory for the next use.
//
// Threads: none; one owner at a time.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace tidewire {

class TextBuffer {
public:
    void clear() { size_ = 0; }

    // Room for `n` more characters at `tail()`; `commit` then keeps what was written.
    char* prepare(std::size_t n) {
        if (capacity_ - size_ < n) grow(size_ + n);
        return data_.get() + size_;
    }
    void commit(std::size_t n) { size_ += n; }
    // Drops the last `n` characters.
    void unwrite(std::size_t n) { size_ -= std::min(n, size_); }

    void append(std::string_view text) {
        std::memcpy(prepare(text.size()), text.data(), text.size());
        size_ += text.size();
    }
    void push_back(char c) {
        *prepare(1) = c;
        ++size_;
    }
    TextBuffer& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    TextBuffer& operator+=(char c) {
        push_back(c);
        return *this;
    }

    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    // Gives back memory that one unusually large text left behind.
    void trim(std::size_t keep) {
        if (capacity_ <= keep || size_ > keep) return;
        data_ = copy_into(keep);
        capacity_ = keep;
    }

private:
    void grow(std::size_t needed) {
        const std::size_t next = std::max({needed, capacity_ * 2, std::size_t{4096}});
        data_ = copy_into(next);
        capacity_ = next;
    }
    std::unique_ptr<char[]> copy_into(std::size_t capacity) const {
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        return bigger;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tidewire

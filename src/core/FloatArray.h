#pragma once
// FloatArray: an owned array of float32 values, the data arrays of scans.
// It behaves like std::vector<float> (new values are zero) with one
// addition: resizeForOverwrite(n) leaves new values unset, for the file
// reader, which lets the operating system copy a file's data straight into
// fresh memory instead of clearing the memory first and copying twice.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vexa {

// An allocator that default-initialises (leaves floats unset) when no value
// is given; FloatArray never lets that reach its users except through
// resizeForOverwrite.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

class FloatArray {
public:
    using value_type = float;
    using size_type = std::size_t;
    using iterator = float*;
    using const_iterator = const float*;

    FloatArray() = default;
    // n zeros.
    explicit FloatArray(size_type n) : v_(n, 0.0f) {}
    FloatArray(size_type n, float value) : v_(n, value) {}
    FloatArray(std::initializer_list<float> values) : v_(values.begin(), values.end()) {}
    template <class It>
    FloatArray(It first, It last) : v_(first, last)
    {
    }
    FloatArray(const std::vector<float>& values) : v_(values.begin(), values.end()) {}
    FloatArray& operator=(const std::vector<float>& values)
    {
        v_.assign(values.begin(), values.end());
        return *this;
    }

    size_type size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    float* data() { return v_.data(); }
    const float* data() const { return v_.data(); }
    float& operator[](size_type i) { return v_[i]; }
    float operator[](size_type i) const { return v_[i]; }
    float& front() { return v_.front(); }
    float front() const { return v_.front(); }
    float& back() { return v_.back(); }
    float back() const { return v_.back(); }
    iterator begin() { return v_.data(); }
    iterator end() { return v_.data() + v_.size(); }
    const_iterator begin() const { return v_.data(); }
    const_iterator end() const { return v_.data() + v_.size(); }

    // New values are zero.
    void resize(size_type n) { v_.resize(n, 0.0f); }
    void resize(size_type n, float value) { v_.resize(n, value); }
    // New values are unset: the caller must write every one of them.
    void resizeForOverwrite(size_type n) { v_.resize(n); }
    void reserve(size_type n) { v_.reserve(n); }
    void clear() { v_.clear(); }
    void push_back(float value) { v_.push_back(value); }
    void assign(size_type n, float value) { v_.assign(n, value); }
    template <class It>
    void assign(It first, It last)
    {
        v_.assign(first, last);
    }
    std::vector<float> toVector() const { return std::vector<float>(begin(), end()); }

    friend bool operator==(const FloatArray& a, const FloatArray& b) { return a.v_ == b.v_; }
    friend bool operator==(const FloatArray& a, const std::vector<float>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::vector<float, UninitialisedAllocator<float>> v_;
};

} // namespace vexa

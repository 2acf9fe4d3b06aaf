#pragma once
// Shared use of the one current library binding (TLifetimeDLL or
// TWembDLL). A user that finds no current binding creates it; a user that
// finds one reuses it. The binding is freed (and its library unloaded) when
// its last user lets it go, which in the nested uses of the program is its
// creator; no user is ever left holding a freed binding.

#include <memory>
#include <utility>

class TLifetimeDLL;
class TWembDLL;

namespace vexa {

template <class T>
class GlobalBinding {
public:
    // Creates T(args...) when no binding is current; the constructor's
    // exceptions (EDLLException, EDLLGetProcException) pass on and leave no
    // binding.
    template <class... Args>
    explicit GlobalBinding(Args&&... args)
    {
        binding_ = shared().lock();
        if (!binding_) {
            binding_ = std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* p) {
                if (T::Current() == p)
                    T::Current() = nullptr;
                delete p;
            });
            shared() = binding_;
            T::Current() = binding_.get();
            created_ = true;
        }
    }
    ~GlobalBinding() = default;
    GlobalBinding(const GlobalBinding&) = delete;
    GlobalBinding& operator=(const GlobalBinding&) = delete;

    // Lets the binding go; the last user's release frees it.
    void release() { binding_.reset(); }

    // Whether this user created the binding.
    bool created() const { return created_; }
    T* get() const { return binding_.get(); }
    T* operator->() const { return binding_.get(); }
    T& operator*() const { return *binding_; }

private:
    static std::weak_ptr<T>& shared()
    {
        static std::weak_ptr<T> current;
        return current;
    }

    std::shared_ptr<T> binding_;
    bool created_ = false;
};

using LifetimeDLLUse = GlobalBinding<TLifetimeDLL>;
using WembDLLUse = GlobalBinding<TWembDLL>;

} // namespace vexa
